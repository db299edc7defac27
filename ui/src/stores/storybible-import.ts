// Importing one outside document (md, txt, html, odt, docx, rtf) into the story bible. The tree
// view hooks it: its "Import document…" action calls pickDocumentToImport(folder), a file dropped
// on a story-bible folder calls startImport(file, folder); the dialog (StoryBibleImport.tsx)
// asks for the entry type and title, runs the import, shows the report and opens the entry.
import { signal } from "@preact/signals";
import type { ImportDocumentArgs, ImportDocumentReply } from "../commands";
import { call, toFailure } from "../ipc";
import { loadBinder } from "./binder";
import { openDocument } from "./editor";

export const IMPORT_EXTENSIONS = ["md", "txt", "htm", "html", "odt", "docx", "rtf"] as const;
export const ENTRY_TYPES = ["character", "location", "item", "lore", "note"] as const;

export interface ImportDraft {
  file: File;
  parentPath: string | null; // a folder under StoryBible/, null for StoryBible itself
  entryType: string;
  title: string; // empty: the file's name decides
}

export type ImportStage =
  | { kind: "asking"; draft: ImportDraft }
  | { kind: "running"; draft: ImportDraft }
  | { kind: "failed"; draft: ImportDraft; message: string }
  | { kind: "done"; draft: ImportDraft; reply: ImportDocumentReply };

export const importStage = signal<ImportStage | null>(null);

// The title the native side gives when none is typed: the name without its last extension.
export function titleFromFileName(name: string): string {
  const base = name.slice(name.lastIndexOf("/") + 1);
  const dot = base.lastIndexOf(".");
  return dot > 0 ? base.slice(0, dot) : base;
}

export function isImportable(name: string): boolean {
  const dot = name.lastIndexOf(".");
  const ext = dot < 0 ? name : name.slice(dot + 1);
  return (IMPORT_EXTENSIONS as readonly string[]).includes(ext.toLowerCase());
}

export function startImport(file: File, parentPath: string | null = null): void {
  importStage.value = { kind: "asking", draft: { file, parentPath, entryType: "note", title: "" } };
}

// Opens the system's file picker for the importable extensions.
export function pickDocumentToImport(parentPath: string | null = null): void {
  const input = document.createElement("input");
  input.type = "file";
  input.accept = IMPORT_EXTENSIONS.map((e) => `.${e}`).join(",");
  input.addEventListener("change", () => {
    const file = input.files?.[0];
    if (file) startImport(file, parentPath);
  });
  input.click();
}

export async function importArgs(draft: ImportDraft): Promise<ImportDocumentArgs> {
  const bytes = Array.from(new Uint8Array(await draft.file.arrayBuffer()));
  const args: ImportDocumentArgs = { bytes, filename: draft.file.name, entryType: draft.entryType };
  if (draft.title.trim() !== "") args.title = draft.title;
  if (draft.parentPath !== null) args.parentPath = draft.parentPath;
  return args;
}

// Runs the import of the dialog's draft; on success the binder is reloaded and the new entry
// opened in the editor.
export async function runImport(draft: ImportDraft): Promise<ImportDocumentReply | undefined> {
  importStage.value = { kind: "running", draft };
  try {
    const reply = await call("import_document_cmd", { args: await importArgs(draft) });
    importStage.value = { kind: "done", draft, reply };
    await loadBinder();
    await openDocument(reply.ulid, reply.diskPath);
    return reply;
  } catch (e) {
    importStage.value = { kind: "failed", draft, message: toFailure(e).message };
    return undefined;
  }
}

export function closeImport(): void {
  importStage.value = null;
}
