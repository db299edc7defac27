// Popup windows: a document, its notes or a story-bible entry in a window of its own. The main
// window hands the document over (saving and closing its session first) and takes it back when
// the popup reports `popup-closed`.
import { call, on } from "../ipc";
import { binder, nodeByPath, selected } from "./binder";
import { closeDocument, current, openDocument } from "./editor";
import { showError } from "./errors";
import { project } from "./project";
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

// Opens a popup for a binder document. The text and notes move to the popup: the main window's
// session is saved and closed first, so two windows never type into one file.
export async function openInWindow(ulid: string, kind: PopupKind): Promise<boolean> {
  const node = binder.value.nodes.get(ulid);
  if (!node) return false;
  const k: PopupKind = kind === "document" && isBibleNode(node) ? "entry" : kind;
  if (k !== "notes" && !(await closeDocument(ulid))) return false;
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
  on("popup-closed", (p) => {
    if (!project.value || (p.kind !== "document" && p.kind !== "entry")) return;
    const node = nodeByPath(p.path);
    if (!node) return;
    selected.value = node.ulid;
    if (current.value?.ulid !== node.ulid) void openDocument(node.ulid, node.disk_path);
  });
}
