// Popup windows: a document, its notes or a story-bible entry in a window of its own. The main
// window hands the document over (saving and closing its session first) and takes it back when
// the popup reports `popup-closed`.
import { effect, signal } from "@preact/signals";
import { call, listen, on, plugin } from "../ipc";
import { binder, loadBinder, nodeByPath, selected } from "./binder";
import { closeDocument, current, documentChanged, holdSaves, openDocument, saveAll, setPathChangeHook } from "./editor";
import { attempt, errors, showError } from "./errors";
import { project } from "./openProject";
import { isBibleNode } from "./storyBible";
import { theme, THEME_BACKGROUND, THEMES, type Theme } from "./settings";
import { locale, LOCALES, t, type Locale } from "../i18n";

export type PopupKind = "document" | "notes" | "entry";

export interface PopupRoute {
  kind: PopupKind;
  projectId: string;
  path: string;
}

// "#/popup/document?projectId=…&path=…" → its parts; null for any other route.
export function parsePopupRoute(hash: string): PopupRoute | null {
  const m = /^#\/popup\/(document|notes|entry)\?(.*)$/.exec(hash);
  if (!m) return null;
  const q = new URLSearchParams(m[2]!.replace(/\+/g, "%2B"));
  const path = q.get("path");
  if (!path) return null;
  return { kind: m[1] as PopupKind, projectId: q.get("projectId") ?? "", path };
}

// The popups are told apart by project: its root folder names it.
export function projectId(): string {
  return project.value?.root ?? "";
}

const COMMAND = {
  document: "open_document_window",
  notes: "open_notes_window",
  entry: "open_entry_window",
} as const;

// Whether this page has opened a popup (only the main window's page opens them).
let popupsOpened = false;

// Main window: the popups it opened that still show a document, by the path each was opened
// with (the shell names that path in `popup-closed`, whatever path the document has since).
interface Shown {
  ulid: string;
  kind: PopupKind;
  openedPath: string;
}
let shownInPopups: Shown[] = [];
const sameWindow = (a: { ulid: string; kind: string }, b: { ulid: string; kind: string }) => a.ulid === b.ulid && a.kind === b.kind;

function emit(event: string, payload: unknown): Promise<unknown> {
  return plugin("event|emit", { event, payload });
}

// Opens a popup for a binder document. The text and notes move to the popup: the main window's
// session is saved and closed first, so two windows never type into one file.
export async function openInWindow(ulid: string, kind: PopupKind): Promise<boolean> {
  const node = binder.value.nodes.get(ulid);
  if (!node) return false;
  const k: PopupKind = kind === "document" && isBibleNode(node) ? "entry" : kind;
  if (k !== "notes" && !(await closeDocument(ulid))) return false;
  popupsOpened = true;
  // A popup already showing it is named by the path it was opened with, whatever path the
  // document has since: that one is focused, not a second window opened on the same file.
  const openedPath = shownInPopups.find((s) => sameWindow(s, { ulid, kind: k }))?.openedPath ?? node.disk_path;
  try {
    await call(COMMAND[k], { projectId: projectId(), path: openedPath });
    const shown = { ulid, kind: k, openedPath };
    shownInPopups = [...shownInPopups.filter((s) => !sameWindow(s, shown)), shown];
    return true;
  } catch (e) {
    showError(e);
    // No popup: the document stays where it was.
    if (k !== "notes") await openDocument(ulid, node.disk_path);
    return false;
  }
}

// Main window: a document or entry whose popup closed comes back as the open document.
export function followPopups(): void {
  // A popup that did not answer its close in time was closed without its page: the writer
  // learns that its last typing may not have been saved.
  listen("popup-close-unanswered", (p) => {
    const title = (p as { title?: unknown } | null)?.title;
    showError(new Error(t("popup.unanswered", { title: typeof title === "string" ? title : "" })));
  });
  listen("ui-popup-gone", (p) => {
    const gone = p as Shown;
    shownInPopups = shownInPopups.filter((s) => !sameWindow(s, gone));
  });
  setPathChangeHook(holdPopups);
  // The popups show the theme and the language chosen here, from the moment they change.
  let first = true;
  effect(() => {
    const look = { theme: theme.value, locale: locale.value };
    if (first) first = false;
    else void emit("ui-look", look).catch(() => undefined);
  });
  on("popup-closed", (p) => {
    if (!project.value || (p.kind !== "document" && p.kind !== "entry")) return;
    // The document may have been renamed or moved while its popup was open.
    const was = shownInPopups.find((s) => s.kind === p.kind && s.openedPath === p.path);
    shownInPopups = shownInPopups.filter((s) => s !== was);
    const node = was ? binder.value.nodes.get(was.ulid) : nodeByPath(p.path);
    if (!node) return;
    selected.value = node.ulid;
    if (current.value?.ulid !== node.ulid) void openDocument(node.ulid, node.disk_path);
  });
}

// Main window, before another project opens (or the project closes): every popup saves its
// typing into the project it belongs to, then goes without handing its document back. False
// when a popup could not save (it stays open, showing why, and the project stays).
export async function closePopups(): Promise<boolean> {
  if (!popupsOpened) return true;
  let result: { kept: { title: string; message: string }[] };
  try {
    result = await plugin("window|close_popups");
  } catch (e) {
    showError(e);
    return false;
  }
  for (const k of result.kept) showError(new Error(t("popup.keptOpen", { title: k.title, message: k.message })));
  if (result.kept.length === 0) shownInPopups = [];
  return result.kept.length === 0;
}

// How long the main window waits for the popups to save before a path change, and then for the
// change to show in its tree.
export const PATH_HOLD_LIMIT_MS = 20_000;
// The main window waits up to the limit for the popups' answers, then up to the limit for the
// change: a popup's saves wait both and a little more before they go on by themselves.
const POPUP_HOLD_LIMIT_MS = 2 * PATH_HOLD_LIMIT_MS + 5_000;
let holdSeq = 0;

// Main window, before a node's file or folder changes its path: the popups showing one of its
// documents save and hold their saves (as the main window closes its own sessions), then are
// told the path the tree gives each document once the change is made. False when a popup could
// not save (or did not answer): then nothing may move.
async function holdPopups(ulids: string[]): Promise<boolean> {
  const asked = shownInPopups.filter((s) => ulids.includes(s.ulid));
  if (asked.length === 0) return true;
  const id = `${Date.now()}-${++holdSeq}`;
  const answers: { ulid: string; kind: string; saved: boolean }[] = [];
  await new Promise<void>((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = listen("ui-popup-held", (p) => {
      const a = p as { id?: unknown; ulid: string; kind: string; saved: boolean };
      if (a.id !== id) return;
      answers.push(a);
      if (asked.every((s) => answers.some((x) => sameWindow(x, s)))) done();
    });
    const done = () => {
      clearTimeout(timer);
      stop();
      resolve();
    };
    timer = setTimeout(done, PATH_HOLD_LIMIT_MS);
    emit("ui-popup-hold", { id, ulids }).catch(done);
  });
  const pathsNow = () => Object.fromEntries(ulids.map((u) => [u, binder.value.nodes.get(u)?.disk_path ?? null]));
  const refused = asked.filter((s) => !answers.some((x) => sameWindow(x, s) && x.saved));
  if (refused.length > 0) {
    // A popup that never answered is taken as gone: the next change does not wait for it.
    shownInPopups = shownInPopups.filter((s) => !refused.includes(s) || answers.some((x) => sameWindow(x, s)));
    void emit("ui-popup-release", { id, paths: pathsNow() }).catch(() => undefined);
    showError(new Error(t("popup.pathChangeRefused")));
    return false;
  }
  // Released once the tree shows the node changed (the command's reply applied to it, its
  // subtree with it) or gone, or the change failed (its error shown), or at the limit.
  const top = ulids[0]!;
  const shape = () => {
    const n = binder.value.nodes.get(top);
    return n ? JSON.stringify([n.disk_path, n.parent_ulid, n.order, n.title]) : null;
  };
  const before = shape();
  const shownErrors = errors.value;
  let released = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stop: (() => void) | undefined;
  const release = () => {
    if (released) return;
    released = true;
    clearTimeout(timer);
    queueMicrotask(() => stop?.());
    void emit("ui-popup-release", { id, paths: pathsNow() }).catch(() => undefined);
  };
  stop = effect(() => {
    if (errors.value !== shownErrors || shape() !== before) release();
  });
  if (released) stop();
  else timer = setTimeout(release, PATH_HOLD_LIMIT_MS);
  return true;
}

// Popup page: when the main window is about to change the path of this popup's document, its
// typing is saved and its saves wait; they go on at the path the main window then gives. A
// document gone from the binder (to the Trash) closes its window once nothing is left unsaved.
// Should the main window never give the path (its page reloaded or went meanwhile), the saves go
// on past `holdLimitMs` at the path the binder then shows.
export function followPathChanges(route: PopupRoute, holdLimitMs = POPUP_HOLD_LIMIT_MS): () => void {
  popupRouteKind = route.kind;
  const releases = new Map<string, { release: (path: string) => void; timer: ReturnType<typeof setTimeout> }>();
  const settle = (id: string, path: string | null) => {
    const held = releases.get(id);
    const s = current.peek();
    if (!held || !s) return;
    releases.delete(id);
    clearTimeout(held.timer);
    if (path === null) {
      // Nowhere left to save: the window goes, or stays showing the text typed meanwhile.
      if (s.queue.dirty) popupCloseProblem.value = t("popup.documentGone");
      else void popupCloseRequested();
      return;
    }
    held.release(path);
    void (async () => {
      await loadBinder();
      // The change may have rewritten the file (a new title): its hash is taken, or the
      // typing meanwhile goes through the conflict road.
      const d = await attempt(() => call("read_document_cmd", { path }));
      if (d) await documentChanged(s.ulid, d.content_hash);
    })();
  };
  const offHold = listen("ui-popup-hold", (p) => {
    const { id, ulids } = p as { id: string; ulids: string[] };
    const s = current.peek();
    if (!s || !ulids.includes(s.ulid)) return;
    void (async () => {
      await s.queue.flush();
      const saved = !s.queue.dirty && s.queue.state.kind === "saved";
      if (saved) {
        const timer = setTimeout(() => {
          void (async () => {
            await loadBinder();
            settle(id, binder.peek().nodes.get(s.ulid)?.disk_path ?? null);
          })();
        }, holdLimitMs);
        releases.set(id, { release: holdSaves(s), timer });
      }
      await emit("ui-popup-held", { id, ulid: s.ulid, kind: route.kind, saved }).catch(() => undefined);
    })();
  });
  const offRelease = listen("ui-popup-release", (p) => {
    const { id, paths } = p as { id: string; paths: Record<string, string | null> };
    const s = current.peek();
    if (!s) return;
    const path = paths[s.ulid];
    settle(id, typeof path === "string" ? path : null);
  });
  return () => {
    offHold();
    offRelease();
    for (const held of releases.values()) clearTimeout(held.timer);
  };
}

// Popup page: a snapshot restored elsewhere (from the main window, by an agent) writes the file
// with no document-changed of its own. The popup takes the file again, as the main window does,
// so that its next save goes on top of the restore instead of against it.
export function followRestores(): () => void {
  return on("snapshot_restored", (hash) => {
    const s = current.peek();
    if (s) void documentChanged(s.ulid, hash);
  });
}

// Popup page: the theme and the language follow the main window's choice.
export function followLook(): () => void {
  return listen("ui-look", (p) => {
    const look = p as { theme?: unknown; locale?: unknown };
    if (THEMES.includes(look.theme as Theme) && look.theme !== theme.peek()) {
      theme.value = look.theme as Theme;
      if (typeof document !== "undefined") document.documentElement.dataset.theme = theme.value;
      call("set_webview_background_cmd", { rgb: THEME_BACKGROUND[theme.value] }).catch(showError);
    }
    if (LOCALES.includes(look.locale as Locale)) {
      locale.value = look.locale as Locale;
      if (typeof document !== "undefined") document.documentElement.lang = locale.value;
    }
  });
}

// Popup page: the main window stops counting on this popup (its page is going).
async function announceGone(): Promise<void> {
  const s = current.peek();
  if (popupRouteKind && s) await emit("ui-popup-gone", { ulid: s.ulid, kind: popupRouteKind }).catch(() => undefined);
}
let popupRouteKind: PopupKind | null = null;

// How long a popup's page gives its saves when its window is closing.
export const CLOSE_SAVE_LIMIT_MS = 20_000;

// The popup's reason for staying open, shown in the popup.
export const popupCloseProblem = signal<string | null>(null);
let popupClosing = false;
// Set while the window is going: takes the writer's input again.
let stopTaking: (() => void) | null = null;

function unsavedTyping(): boolean {
  return current.peek()?.queue.dirty ?? false;
}

// The window stays: the writer types on.
function takeInputAgain(): void {
  stopTaking?.();
  stopTaking = null;
}

// Popup page: the shell asks before the window goes ("close-requested"); the typing is saved,
// then the window closes, or it stays with the reason when the text could not be saved (within
// the limit), so nothing typed is lost. `page` is where the writer's input comes in.
export async function popupCloseRequested(
  limitMs = CLOSE_SAVE_LIMIT_MS,
  page: EventTarget | null = typeof window !== "undefined" ? window : null,
): Promise<void> {
  // The page answers at once: the shell's own time limit no longer applies.
  await plugin("window|hold_close").catch(() => undefined);
  if (popupClosing) return;
  popupClosing = true;
  try {
    // Typed before the document showed and not in it yet: the window stays once, showing it.
    if (popupHeld.text !== "") {
      const message = t("popup.heldNotShown", { text: popupHeld.take() });
      popupCloseProblem.value = message;
      await plugin("window|keep_open", { message }).catch(() => undefined);
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<string>((resolve) => {
      timer = setTimeout(() => resolve(t("popup.saveTooSlow")), limitMs);
    });
    let unsaved = await Promise.race([saveAll(), late]);
    // From the moment nothing is unsaved the page takes no more input, so that no key the editor
    // shows is lost with the window (one still on its way is refused, never shown). Nothing can
    // come between the save's answer and this, but should it, it is saved first.
    if (unsaved === null) stopTaking = refuseInputOf(page);
    while (unsaved === null && unsavedTyping()) unsaved = await Promise.race([saveAll(), late]);
    clearTimeout(timer);
    if (unsaved === null) {
      popupCloseProblem.value = null;
      await announceGone();
      await plugin("window|close");
      return;
    }
    takeInputAgain();
    popupCloseProblem.value = unsaved;
    await plugin("window|keep_open", { message: unsaved }).catch(() => undefined);
  } catch (e) {
    takeInputAgain();
    const message = (e as Error).message;
    popupCloseProblem.value = message;
    await plugin("window|keep_open", { message }).catch(() => undefined);
  } finally {
    popupClosing = false;
  }
}

// Popup page, its window going: the writer's input is refused (keys, text, a paste, a drop), so
// that nothing goes into the editor that the close would not save. The returned function takes
// input again.
export function refuseInputOf(target: EventTarget | null): () => void {
  if (!target) return () => undefined;
  const refuse = (e: Event) => {
    e.preventDefault();
    e.stopPropagation();
  };
  const types = ["keydown", "keypress", "beforeinput", "paste", "drop"];
  for (const type of types) target.addEventListener(type, refuse, true);
  return () => {
    for (const type of types) target.removeEventListener(type, refuse, true);
  };
}

export function followPopupClose(): () => void {
  return on("close-requested", () => void popupCloseRequested());
}

// Popup page: what the writer puts in while it is still loading its document (typed keys, a
// paste, an input method's committed text), held as the text to put at the end of the document
// once the editor shows it.
export class HeldInput {
  text = "";
  taking = true;
  // True when the key went into the held text (it must then do nothing else).
  key(e: Parameters<typeof heldKeys>[1]): boolean {
    if (!this.taking) return false;
    const next = heldKeys(this.text, e);
    if (next === null) return false;
    this.text = next;
    return true;
  }
  // A paste's text or a composition's; true when held.
  add(text: string): boolean {
    if (!this.taking || text === "") return false;
    this.text += text.replace(/\r\n?/g, "\n");
    return true;
  }
  // The text held, given once: from then on nothing is taken.
  take(): string {
    const text = this.text;
    this.text = "";
    this.taking = false;
    return text;
  }
}
export const popupHeld = new HeldInput();

// Popup page: the input `target` (the page's window) gets while the document loads, held in
// `held` from the page's first moment, so that nothing is dropped or lands at the text's start:
// typed keys, a paste, an input method's committed text and a drop of dragged text (which the
// editor shown read-only would drop or refuse). The returned function stops holding.
export function holdInputOf(target: EventTarget, held: HeldInput): () => void {
  const key = (e: Event) => {
    if (e.defaultPrevented || !held.key(e as KeyboardEvent)) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const paste = (e: Event) => {
    if (!held.add((e as ClipboardEvent).clipboardData?.getData("text/plain") ?? "")) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const composition = (e: Event) => void held.add((e as CompositionEvent).data ?? "");
  // Nothing in the page takes a drop yet: the drag over it is let in, so that the drop comes.
  const dragOver = (e: Event) => {
    const data = (e as DragEvent).dataTransfer;
    if (!held.taking || !data?.types.includes("text/plain")) return;
    e.preventDefault();
    if ("dropEffect" in data) data.dropEffect = "copy";
  };
  const drop = (e: Event) => {
    if (!held.add((e as DragEvent).dataTransfer?.getData("text/plain") ?? "")) return;
    e.preventDefault();
    e.stopPropagation();
  };
  const listeners: [string, (e: Event) => void][] = [
    ["keydown", key], ["paste", paste], ["compositionend", composition], ["dragover", dragOver], ["drop", drop],
  ];
  for (const [type, fn] of listeners) target.addEventListener(type, fn, true);
  return () => {
    for (const [type, fn] of listeners) target.removeEventListener(type, fn, true);
  };
}

// How long the popup waits for its editor to show the document it has opened.
export const SHOW_LIMIT_MS = 10_000;

// Popup page: the held text goes in as soon as `place` can put it (the editor shows the
// document: true). Past `limitMs` the page takes no more input (the keys act as usual) and `late`
// says so, but what it held stays and goes in should the document show later.
export function placeWhenShown(held: HeldInput, place: (text: string) => boolean, late: () => void, limitMs = SHOW_LIMIT_MS): () => void {
  const until = Date.now() + limitMs;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const attemptPlace = () => {
    if (place(held.text)) {
      held.take();
      return;
    }
    if (held.taking && Date.now() >= until) {
      held.taking = false;
      late();
    }
    timer = setTimeout(attemptPlace, held.taking ? 16 : 500);
  };
  attemptPlace();
  return () => clearTimeout(timer);
}

// Popup page: the keys typed while it is still loading its document, as the text they make (or
// null for a key left to act as usual). Text keys and Enter add to it; Backspace takes back the
// last character held, and erases nothing of the writer's text the popup does not show yet.
export function heldKeys(held: string, e: { key: string; ctrlKey: boolean; altKey: boolean; metaKey: boolean; isComposing?: boolean }): string | null {
  if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return null;
  if (e.key === "Enter") return `${held}\n`;
  if (e.key === "Backspace") return held.slice(0, /[\uDC00-\uDFFF]$/.test(held) ? -2 : -1);
  return [...e.key].length === 1 ? held + e.key : null;
}
