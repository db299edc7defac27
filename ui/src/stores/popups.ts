// Popup windows: a document, its notes or a story-bible entry in a window of its own. The main
// window hands the document over (saving and closing its session first) and takes it back when
// the popup reports `popup-closed`.
import { signal } from "@preact/signals";
import { call, listen, on, plugin } from "../ipc";
import { t } from "../i18n";
import { binder, nodeByPath, selected } from "./binder";
import { closeDocument, current, openDocument, saveAll } from "./editor";
import { showError } from "./errors";
import { project } from "./openProject";
import { isBibleNode } from "./storyBible";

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

// Opens a popup for a binder document. The text and notes move to the popup: the main window's
// session is saved and closed first, so two windows never type into one file.
export async function openInWindow(ulid: string, kind: PopupKind): Promise<boolean> {
  const node = binder.value.nodes.get(ulid);
  if (!node) return false;
  const k: PopupKind = kind === "document" && isBibleNode(node) ? "entry" : kind;
  if (k !== "notes" && !(await closeDocument(ulid))) return false;
  popupsOpened = true;
  try {
    await call(COMMAND[k], { projectId: projectId(), path: node.disk_path });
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
  on("popup-closed", (p) => {
    if (!project.value || (p.kind !== "document" && p.kind !== "entry")) return;
    const node = nodeByPath(p.path);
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
  return result.kept.length === 0;
}

// How long a popup's page gives its saves when its window is closing.
export const CLOSE_SAVE_LIMIT_MS = 20_000;

// The popup's reason for staying open, shown in the popup.
export const popupCloseProblem = signal<string | null>(null);
let popupClosing = false;

// Popup page: the shell asks before the window goes ("close-requested"); the typing is saved,
// then the window closes, or it stays with the reason when the text could not be saved (within
// the limit), so nothing typed is lost.
export async function popupCloseRequested(limitMs = CLOSE_SAVE_LIMIT_MS): Promise<void> {
  // The page answers at once: the shell's own time limit no longer applies.
  await plugin("window|hold_close").catch(() => undefined);
  if (popupClosing) return;
  popupClosing = true;
  try {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<string>((resolve) => {
      timer = setTimeout(() => resolve(t("popup.saveTooSlow")), limitMs);
    });
    const unsaved = await Promise.race([saveAll(), late]);
    clearTimeout(timer);
    if (unsaved === null) {
      popupCloseProblem.value = null;
      await plugin("window|close");
      return;
    }
    popupCloseProblem.value = unsaved;
    await plugin("window|keep_open", { message: unsaved }).catch(() => undefined);
  } catch (e) {
    const message = (e as Error).message;
    popupCloseProblem.value = message;
    await plugin("window|keep_open", { message }).catch(() => undefined);
  } finally {
    popupClosing = false;
  }
}

export function followPopupClose(): () => void {
  return on("close-requested", () => void popupCloseRequested());
}
