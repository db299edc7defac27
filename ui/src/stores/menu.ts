// The native menu bar's side in the interface: its language and check marks follow the
// interface, and each `menu-invoke` id runs its action from the registry.
import { effect, signal } from "@preact/signals";
import { redo, undo } from "@codemirror/commands";
import type { EditorState, TransactionSpec } from "@codemirror/state";
import { locale, t, type Key } from "../i18n";
import { call, listen, on, plugin } from "../ipc";
import { editorView } from "../lib/comment-marks";
import * as fmt from "../lib/format";
import { MenuRegistry, type MenuId } from "../lib/menu-actions";
import { modalShown } from "../lib/modal-focus";
import { createNode } from "./binder";
import { openArchive, saveAsArchive } from "./backups";
import { startComment } from "./comments";
import { current } from "./editor";
import { showError } from "./errors";
import { highlightKeyOf, highlights, readHighlights } from "./highlights";
import { setDistractionFree } from "./actions";
import { runCommand } from "./palette";
import { setWritingMode, writingMode } from "./projectMeta";
import { openPlace, placeOpen } from "./settingsPlace";
import { togglePane } from "./settings";
import { goHome, project } from "./project";
import { openSearch } from "./search";
import { openStatistics } from "./statistics";

// A short line shown for a moment (a feature not built yet, a mode switched).
export const notice = signal<string | null>(null);
let noticeTimer: ReturnType<typeof setTimeout> | undefined;
export function showNotice(text: string): void {
  notice.value = text;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => (notice.value = null), 4000);
}

const HIGHLIGHTS_SETTING = "ui.highlights";
// The flags as the main window has just set them, for the popups' editors.
const HIGHLIGHTS_EVENT = "ui-highlights";

type FocusStep = "off" | "sentence" | "paragraph";
const FOCUS_CYCLE: FocusStep[] = ["off", "sentence", "paragraph"];
export function nextFocus(m: string): FocusStep {
  return FOCUS_CYCLE[(FOCUS_CYCLE.indexOf(m as FocusStep) + 1) % FOCUS_CYCLE.length]!;
}

function onEditor(f: (s: EditorState) => TransactionSpec): () => void {
  return () => {
    const v = editorView();
    if (!v || !current.value) return showNotice(t("menu.noDocument"));
    v.dispatch(f(v.state));
    v.focus();
  };
}

// Undo and redo step the editor's own history; without a document shown they say so.
function onHistory(step: typeof undo): () => void {
  return () => {
    const v = editorView();
    if (!v || !current.value) return showNotice(t("menu.noDocument"));
    step(v);
    v.focus();
  };
}

function needsProject(action: () => unknown): () => void {
  return () => {
    if (!project.value) return showNotice(t("menu.noProject"));
    void action();
  };
}

async function toggleHighlight(id: string): Promise<void> {
  const key = highlightKeyOf(id);
  if (!key) return;
  const next = { ...highlights.value, [key]: !highlights.value[key] };
  highlights.value = next;
  // One set of flags for the application, as the menu has one set of marks: every window's
  // editor shows them, whichever window's menu switched one.
  void plugin("event|emit", { event: HIGHLIGHTS_EVENT, payload: next }).catch(() => undefined);
  await plugin("store|set", { key: HIGHLIGHTS_SETTING, value: next }).catch(showError);
  // The shell flips its own mark; this keeps the marks right when the flag was changed elsewhere.
  await call("menu_set_highlight_checks", next);
}

// The Format menu's items and what each does to the text.
const FORMAT: [MenuId, (s: EditorState) => TransactionSpec][] = [
  ["editor.bold", (s) => fmt.toggleInline(s, "bold")],
  ["editor.italic", (s) => fmt.toggleInline(s, "italic")],
  ["editor.strike", (s) => fmt.toggleInline(s, "strike")],
  ["editor.code", (s) => fmt.toggleInline(s, "code")],
  ["editor.heading1", (s) => fmt.toggleLinePrefix(s, "heading1")],
  ["editor.heading2", (s) => fmt.toggleLinePrefix(s, "heading2")],
  ["editor.heading3", (s) => fmt.toggleLinePrefix(s, "heading3")],
  ["editor.bulletList", (s) => fmt.toggleLinePrefix(s, "bulletList")],
  ["editor.orderedList", (s) => fmt.toggleLinePrefix(s, "orderedList")],
  ["editor.blockquote", (s) => fmt.toggleLinePrefix(s, "blockquote")],
  ["editor.codeBlock", fmt.codeBlock],
  ["editor.link", fmt.link],
  ["editor.horizontalRule", fmt.horizontalRule],
];

function modeNotice(key: Key, on: boolean): void {
  showNotice(`${t(key)}: ${t(on ? "menu.on" : "menu.off")}`);
}

export function buildRegistry(): MenuRegistry {
  const r = new MenuRegistry(showError);
  const ed = (id: MenuId, f: (s: EditorState) => TransactionSpec) => r.register(id, onEditor(f));
  r.register("app.about", async () => {
    const v = await call("get_app_version", {}).catch(() => "");
    showNotice(t("menu.about", { version: v }));
  });
  r.register("app.openSettings", () => openPlace());
  r.register("binder.newDocument", needsProject(() => createNode("document")));
  r.register("binder.newFolder", needsProject(() => createNode("folder")));
  r.register("app.saveAsArchive", needsProject(saveAsArchive));
  r.register("app.openArchive", () => void openArchive());
  r.register("app.compile", null);
  r.register("app.closeProject", needsProject(goHome));
  r.register("editor.undo", onHistory(undo));
  r.register("editor.redo", onHistory(redo));
  r.register("app.ask", null);
  r.register("editor.addComment", needsProject(startComment));
  r.register("view.toggleSearch", needsProject(() => openSearch(current.value ? "document" : "project")));
  r.register("view.toggleInspector", needsProject(() => togglePane("inspector")));
  r.register("view.toggleHideChrome", needsProject(() => setDistractionFree(!writingMode.value.distraction_free)));
  r.register("view.openContinuous", null);
  r.register("view.cycleFocus", needsProject(async () => {
    const m = writingMode.value;
    const next = nextFocus(m.focus ? m.focus_unit : "off");
    await setWritingMode({ focus: next !== "off", focus_unit: next });
    showNotice(t(`menu.focus.${next}`));
  }));
  r.register("view.toggleTypewriter", needsProject(async () => {
    const on = !writingMode.value.typewriter;
    await setWritingMode({ typewriter: on });
    modeNotice("menu.typewriter", on);
  }));
  r.register("view.splitHorizontal", null);
  r.register("view.splitVertical", null);
  r.register("view.unsplit", null);
  r.register("help.startTour", null);
  for (const [id, f] of FORMAT) ed(id, f);
  r.register("tools.statistics", needsProject(openStatistics));
  for (const id of [
    "tools.repetitionHighlight", "tools.rhymeHighlight", "tools.adjectiveHighlight", "tools.adverbHighlight",
    "tools.gerundHighlight", "tools.structureSkeletonHighlight", "tools.structureOpeningsHighlight",
    "tools.structureLengthHighlight", "tools.structureAdverbPileupHighlight", "tools.structureNominalHighlight",
    "tools.structureGerundFreqHighlight", "tools.structureAdjPositionHighlight", "tools.structureIngOpenerHighlight",
    "tools.multipleSpacesHighlight",
  ] as const) {
    r.register(id, () => toggleHighlight(id));
  }
  return r;
}

// An id the menu registry does not know may still be a palette command of the same id.
export async function runMenuId(r: MenuRegistry, id: string): Promise<void> {
  const outcome = await r.run(id);
  if (outcome === "unavailable" || (outcome === "unknown" && !runCommand(id))) showNotice(t("menu.notAvailable"));
}

// The page's own undo or redo where the focus is, as Ctrl+Z does in a text field.
function fieldHistory(step: "undo" | "redo"): void {
  if (typeof document !== "undefined") document.execCommand(step);
}

// The settings sheet shown over the work (a distraction-free project hides it).
function placeShown(): boolean {
  return placeOpen.peek() && !(project.peek() !== null && writingMode.peek().distraction_free);
}

// A dialog, or the settings sheet, holds the keyboard: the menu's items wait as the page's
// shortcuts do, rather than act on the work behind it. Undo and Redo act in the dialog's own
// field, as its keys do there, never in the text behind it. True when the item was held.
function heldBehindDialog(id: string): boolean {
  if (!modalShown() && !placeShown()) return false;
  if (id === "editor.undo" || id === "editor.redo") fieldHistory(id === "editor.undo" ? "undo" : "redo");
  return true;
}

// Whether this page's window is the one in front (where the writer is).
function pageInFront(): boolean {
  return typeof document === "undefined" || document.hasFocus();
}

// A popup window's page: the shell sends it the menu's items while its window is in front. It
// has its own editor's history and formatting; any other item has nothing to act on there and
// does nothing (the main window behind it is not reached).
export function followPopupMenu(): () => void {
  const r = new MenuRegistry(showError);
  const inEditor = (action: () => void) => () => {
    if (editorView() && current.value) action();
  };
  r.register("editor.undo", inEditor(onHistory(undo)));
  r.register("editor.redo", inEditor(onHistory(redo)));
  for (const [id, f] of FORMAT) r.register(id, inEditor(onEditor(f)));
  return on("menu-invoke", (id) => {
    if (typeof id !== "string" || heldBehindDialog(id)) return;
    // The notes' own field (no editor): its undo and redo, as its keys do.
    if ((id === "editor.undo" || id === "editor.redo") && !editorView()) return fieldHistory(id === "editor.undo" ? "undo" : "redo");
    if (r.has(id)) void r.run(id);
  });
}

// A popup window's page: its editor shows the highlight flags the main window keeps, as stored
// when the page opens and then as each change comes (a check item clicked in any window's menu
// bar is switched once, by the main window).
export function followHighlights(): () => void {
  let changed = false;
  const stop = listen(HIGHLIGHTS_EVENT, (flags) => {
    changed = true;
    highlights.value = readHighlights(flags);
  });
  plugin<unknown>("store|get", { key: HIGHLIGHTS_SETTING }).then(
    (stored) => void (changed || (highlights.value = readHighlights(stored))),
    showError,
  );
  return stop;
}

// Main window only, and the one handler of `menu-invoke`: loads the stored flags, pushes language and flags to the menu whenever
// either changes, and answers the menu's items.
export async function followMenu(): Promise<void> {
  const registry = buildRegistry();
  on("menu-invoke", (id) => {
    if (typeof id !== "string") return;
    // Held behind a dialog rather than close the project or start a comment behind it. A check
    // item's mark, flipped by the shell already, is put back. A check item comes here from every
    // window's menu bar: one clicked in another window in front of this one is not behind this
    // window's dialog, and switches its flag.
    if (!(highlightKeyOf(id) && !pageInFront()) && heldBehindDialog(id)) {
      if (highlightKeyOf(id)) call("menu_set_highlight_checks", highlights.peek()).catch(showError);
      return;
    }
    void runMenuId(registry, id);
  });
  try {
    highlights.value = readHighlights(await plugin<unknown>("store|get", { key: HIGHLIGHTS_SETTING }));
  } catch (e) {
    showError(e);
  }
  // A new language rebuilds the menu with the flags as they stand; a flag alone only sets marks.
  effect(() => {
    const lang = locale.value;
    call("menu_set_locale", { lang, ...highlights.peek() }).catch(showError);
  });
}
