// Importing one outside document (md, txt, html, odt, docx, rtf) into the story bible. The tree
// view hooks it: its "Import document…" action calls pickDocumentToImport(folder), a file dropped
// on a story-bible folder calls startImport(file, folder); the dialog (StoryBibleImport.tsx)
// asks for the entry type and title, runs the import, shows the report and opens the entry.
// The native command takes the file's bytes, so a File dropped from outside (which carries no
// path) imports as well as one picked in the native dialog.
import { signal } from "@preact/signals";
import type { BinderNode, ImportDocumentArgs, ImportDocumentReply, ImportReport } from "../commands";
import { t, type Key } from "../i18n";
import { call, plugin, toFailure, type Failure } from "../ipc";
import { binder, loadBinder, selected } from "./binder";
import { openDocument } from "./editor";
import { showError } from "./errors";
import { project } from "./openProject";
import { BIBLE_FOLDER, bibleExpanded } from "./storyBible";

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

function extensionOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

export function isImportable(name: string): boolean {
  return (IMPORT_EXTENSIONS as readonly string[]).includes(extensionOf(name));
}

const DROPPED_KEYS: Record<ImportReport["dropped"][number], Key> = {
  table: "sbImport.dropped.table",
  footnote: "sbImport.dropped.footnote",
  "tracked change": "sbImport.dropped.trackedChange",
  "unsupported image": "sbImport.dropped.unsupportedImage",
  "unsupported construct": "sbImport.dropped.unsupportedConstruct",
};

// Each kind once, with how often it was met, in the order first met.
export function droppedSummary(dropped: ImportReport["dropped"]): { kind: ImportReport["dropped"][number]; n: number }[] {
  const counts = new Map<ImportReport["dropped"][number], number>();
  for (const d of dropped) counts.set(d, (counts.get(d) ?? 0) + 1);
  return [...counts].map(([kind, n]) => ({ kind, n }));
}

export function droppedText(kind: ImportReport["dropped"][number], n: number): string {
  return t(DROPPED_KEYS[kind], { n });
}

// What the import carried over. A Markdown or text file becomes the body as it is: the native
// side counts nothing in it, and "0 paragraphs" would say the words were lost.
export function reportCountsText(fileName: string, report: ImportReport): string {
  const ext = extensionOf(fileName);
  if (ext === "md" || ext === "txt") return t("sbImport.asWritten");
  return t("sbImport.counts", {
    paragraphs: t("sbImport.paragraphs", { n: report.paragraphs }),
    headings: t("sbImport.headings", { n: report.headings }),
    images: t("sbImport.images", { n: report.images }),
  });
}

// The report of an import whose dialog was closed while it ran, for the line shown instead.
function importedAwayText(fileName: string, report: ImportReport): string {
  const done = t("sbImport.importedAway", { file: fileName });
  const left = droppedSummary(report.dropped).map((d) => droppedText(d.kind, d.n));
  return left.length === 0 ? done : `${done} ${t("sbImport.leftOutAway", { list: left.join("; ") })}`;
}

// The folder an import into `node` goes to: a story-bible folder itself, an entry's folder;
// null (the story bible's own folder) for the story-bible folder and anything outside it.
export function importFolderOf(node: BinderNode | undefined): string | null {
  if (!node) return null;
  let folder: BinderNode | undefined = node;
  if (node.kind !== "folder") folder = node.parent_ulid ? binder.value.nodes.get(node.parent_ulid) : undefined;
  const path = folder?.disk_path ?? "";
  return path.startsWith(`${BIBLE_FOLDER}/`) ? path : null;
}

// The project the dialog and the files waiting were dropped on. The window's menu can close or
// change the project behind the dialog: then they go, so that nothing is imported into the
// other project under the first one's folder and a late answer opens nothing there.
let importProject: string | null = null;
const projectRoot = () => project.peek()?.root ?? null;

export function startImport(file: File, parentPath: string | null = null): void {
  importProject = projectRoot();
  const draft: ImportDraft = { file, parentPath, entryType: "note", title: "" };
  importStage.value = isImportable(file.name)
    ? { kind: "asking", draft }
    : { kind: "failed", draft, message: t("sbImport.unsupported", { file: file.name }) };
}

// Files dropped together wait their turn: each gets its own dialog (type and title are asked per
// file), the next one opening when the writer closes or cancels the current one.
let waiting: { file: File; parentPath: string | null }[] = [];
export const importsWaiting = signal(0);
project.subscribe((p) => {
  if ((p?.root ?? null) === importProject) return;
  waiting = [];
  importsWaiting.value = 0;
  importStage.value = null;
});

// Files dropped from outside onto a story-bible folder, imported one after another.
export function dropFilesToImport(files: FileList | readonly File[] | null | undefined, parentPath: string | null): boolean {
  const dropped = files ? Array.from(files) : [];
  const [first, ...rest] = dropped;
  if (!first) return false;
  waiting = rest.map((file) => ({ file, parentPath }));
  importsWaiting.value = waiting.length;
  startImport(first, parentPath);
  return true;
}

function baseName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

// Opens the native file picker for the importable extensions; the picked file's bytes are read
// through the shell (a picked file is inside its file-system scope).
export async function pickDocumentToImport(parentPath: string | null = null): Promise<void> {
  try {
    const picked = await plugin<string | string[] | null>("dialog|open", {
      title: t("sbImport.pickTitle"),
      filters: [{ name: t("sbImport.filterName"), extensions: [...IMPORT_EXTENSIONS] }],
    });
    const path = Array.isArray(picked) ? picked[0] : picked;
    if (!path) return;
    const bytes = await plugin<number[]>("fs|read_file", { path });
    startImport(new File([new Uint8Array(bytes)], baseName(path)), parentPath);
  } catch (e) {
    showError(e);
  }
}

// The new entry is shown where it went: its folders opened, the entry selected.
function revealEntry(ulid: string): void {
  const tree = binder.value;
  const open = new Set(bibleExpanded.value);
  for (let n = tree.nodes.get(ulid); n?.parent_ulid; n = tree.nodes.get(n.parent_ulid)) {
    const parent = tree.nodes.get(n.parent_ulid);
    if (!parent || parent.disk_path === BIBLE_FOLDER) break;
    open.add(parent.ulid);
  }
  bibleExpanded.value = open;
  selected.value = ulid;
}

export async function importArgs(draft: ImportDraft): Promise<ImportDocumentArgs> {
  const bytes = Array.from(new Uint8Array(await draft.file.arrayBuffer()));
  const args: ImportDocumentArgs = { bytes, filename: draft.file.name, entryType: draft.entryType };
  if (draft.title.trim() !== "") args.title = draft.title;
  if (draft.parentPath !== null) args.parentPath = draft.parentPath;
  return args;
}

// The native import's own failures in the interface's language (English keeps their words);
// any other, such as the entry creation's, as the native side said it.
export function documentImportErrorText(f: Pick<Failure, "kind" | "message">): string {
  const m = f.message;
  if (f.kind !== "invalid_input") return m;
  if (m === "the document contains no content that could be imported") return t("sbImport.error.empty");
  if (m === "no project open") return t("sbImport.error.noProject");
  const unsupported = /^unsupported file format: \.([\s\S]*)$/.exec(m);
  if (unsupported) return t("sbImport.error.unsupported", { ext: unsupported[1]! });
  const io = /^io error: ([\s\S]*)$/.exec(m);
  if (io) return t("sbImport.error.io", { detail: io[1]! });
  const invalid = /^not a valid (\S+) file: ([\s\S]*)$/.exec(m);
  if (invalid) return t("sbImport.error.invalid", { format: invalid[1]!, detail: invalid[2]! });
  return m;
}

// The drafts whose import is under way: a second press never imports the file twice.
const underWay = new Set<ImportDraft>();

// While its import runs, the draft's type and title stay as they were sent.
export function editDraft(change: Partial<ImportDraft>): void {
  const stage = importStage.value;
  if (!stage || stage.kind === "running" || stage.kind === "done") return;
  importStage.value = { kind: "asking", draft: { ...stage.draft, ...change } };
}

// Runs the import of the dialog's draft; on success the binder is reloaded and the new entry
// opened in the editor. Closed meanwhile, the dialog shown by then (the next dropped file's) is
// left alone: the entry only appears in the binder, and a line that stays until dismissed says
// it was imported and what was left out, or why it failed.
export async function runImport(draft: ImportDraft): Promise<ImportDocumentReply | undefined> {
  if (underWay.has(draft)) return undefined;
  underWay.add(draft);
  importStage.value = { kind: "running", draft };
  const shown = () => importStage.peek()?.draft === draft;
  const root = projectRoot();
  try {
    const reply = await call("import_document_cmd", { args: await importArgs(draft) });
    const open = shown();
    if (open) importStage.value = { kind: "done", draft, reply };
    else showError(new Error(importedAwayText(draft.file.name, reply.report)));
    await loadBinder();
    // Another project opened meanwhile: the entry's path would name a file of that one.
    if (open && projectRoot() === root) {
      revealEntry(reply.ulid);
      await openDocument(reply.ulid, reply.diskPath);
    }
    return reply;
  } catch (e) {
    const message = documentImportErrorText(toFailure(e));
    if (shown()) importStage.value = { kind: "failed", draft, message };
    else showError(new Error(message));
    return undefined;
  } finally {
    underWay.delete(draft);
  }
}

export function closeImport(): void {
  importStage.value = null;
  const next = waiting.shift();
  importsWaiting.value = waiting.length;
  if (next) startImport(next.file, next.parentPath);
}
