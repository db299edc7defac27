// Import manuscript…: a DOCX, EPUB or HTML file, or a Scrivener bundle, read once for a preview
// (format, suggested name, how many documents), then imported as a new project and opened.
// The import reports no progress of its own: it is "running" while its command runs.
import { signal } from "@preact/signals";
import type { ImportDetection } from "../commands";
import { locale, t } from "../i18n";
import { call, plugin, toFailure, type Failure } from "../ipc";
import { freeProjectName } from "./backups";
import { registerCommand } from "./palette";
import { leaveProject, loadHome, newProjectPath, openProject, projectsDir } from "./project";

export const MANUSCRIPT_EXTENSIONS = ["docx", "epub", "html", "htm"];

export interface ManuscriptDraft {
  source: string | null; // the file or .scriv folder picked
  detection: ImportDetection | null;
  name: string; // the project's name, and its folder's under the projects folder
  folder: string | null; // a folder the writer picked instead
  language: string;
  stage: "choosing" | "detecting" | "ready" | "importing";
  error: string | null;
}

export const manuscriptDraft = signal<ManuscriptDraft | null>(null);

// ---- pure helpers ------------------------------------------------------------------------------

// The native import texts in the interface's language; anything else as the native side said it.
export function importErrorText(f: Pick<Failure, "kind" | "message">): string {
  const m = f.message;
  if (f.kind !== "invalid_input") return m;
  if (m === "unsupported file format" || m === "unsupported or unrecognised file format") return t("importMs.error.unsupported");
  const rows: [string, Parameters<typeof t>[0]][] = [
    ["Destination folder is not empty: ", "importMs.error.notEmpty"],
    ["I/O error: ", "importMs.error.io"],
    ["parse error: ", "importMs.error.parse"],
    ["assemble error: ", "importMs.error.assemble"],
  ];
  for (const [prefix, key] of rows) {
    if (m.startsWith(prefix)) return t(key, { detail: m.slice(prefix.length) });
  }
  return m;
}

// The format's name as the writer knows it.
export function formatLabel(format: string): string {
  const labels: Record<string, string> = { docx: "Word (DOCX)", epub: "EPUB", html: "HTML", scrivener: "Scrivener" };
  return labels[format] ?? format;
}

// What the preview says the import makes: a Scrivener binder brings its folders along, and the
// count is of every binder node.
export function previewCount(d: Pick<ImportDetection, "format" | "nodeCount">): string {
  return t(d.format === "scrivener" ? "importMs.binderItems" : "importMs.documents", { n: d.nodeCount });
}

// The folder the draft imports into.
export function manuscriptDestination(d: Pick<ManuscriptDraft, "folder" | "name">): string {
  return d.folder ?? newProjectPath(d.name);
}

// ---- the dialog ----------------------------------------------------------------------------------

function edit(p: Partial<ManuscriptDraft>): void {
  if (manuscriptDraft.value) manuscriptDraft.value = { ...manuscriptDraft.value, ...p };
}

export function openImportManuscript(): void {
  if (manuscriptDraft.value) return;
  manuscriptDraft.value = {
    source: null,
    detection: null,
    name: "",
    folder: null,
    language: locale.value,
    stage: "choosing",
    error: null,
  };
}

export function cancelImportManuscript(): void {
  if (manuscriptDraft.value?.stage !== "importing") manuscriptDraft.value = null;
}

export function editManuscriptDraft(p: Partial<Pick<ManuscriptDraft, "name" | "folder" | "language">>): void {
  if (manuscriptDraft.value?.stage === "ready") edit({ ...p, error: null });
}

async function takenProjectPaths(): Promise<Set<string>> {
  try {
    const list = await call("list_device_projects_cmd", {});
    if (!projectsDir.value) projectsDir.value = list.dir;
    return new Set(list.projects.map((p) => p.root));
  } catch {
    return new Set();
  }
}

// A DOCX, EPUB or HTML file (bundle false), or a Scrivener bundle's folder (bundle true).
export async function pickManuscript(bundle: boolean): Promise<void> {
  const d = manuscriptDraft.value;
  if (!d || d.stage === "importing" || d.stage === "detecting") return;
  let picked: string | string[] | null;
  try {
    picked = await plugin<string | string[] | null>(
      "dialog|open",
      bundle
        ? { directory: true, title: t("importMs.pickBundle") }
        : { title: t("importMs.pickFile"), filters: [{ name: t("importMs.filterName"), extensions: MANUSCRIPT_EXTENSIONS }] },
    );
  } catch (e) {
    return edit({ error: toFailure(e).message });
  }
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (path) await detectManuscript(path);
}

export async function detectManuscript(source: string): Promise<void> {
  edit({ source, detection: null, stage: "detecting", error: null });
  try {
    const [detection, taken] = await Promise.all([call("import_detect_cmd", { sourcePath: source }), takenProjectPaths()]);
    if (manuscriptDraft.value?.source !== source) return; // cancelled, or another pick since
    const name = freeProjectName(detection.suggestedName.trim() || "Manuscript", taken, newProjectPath);
    edit({ detection, name, folder: null, stage: "ready" });
  } catch (e) {
    if (manuscriptDraft.value?.source !== source) return;
    edit({ stage: "choosing", error: importErrorText(toFailure(e)) });
  }
}

export async function runImportManuscript(): Promise<boolean> {
  const d = manuscriptDraft.value;
  if (!d || d.stage !== "ready" || !d.source) return false;
  const name = d.name.trim();
  if (name === "") {
    edit({ error: t("importMs.nameRequired") });
    return false;
  }
  // Running from the press on: a second press (or Cancel) while the open project's typing is
  // saved would start a second import into the same folder, or one the writer had cancelled.
  edit({ stage: "importing", error: null });
  // The native side opens the imported project in place of the open one: save its typing and
  // close its popups first.
  let left = false;
  try {
    left = await leaveProject();
  } finally {
    if (!left) edit({ stage: "ready" });
  }
  if (!left) return false;
  if (!projectsDir.value) await loadHome();
  // Without the projects folder the new project's path would start at the file system's root.
  if (d.folder === null && !projectsDir.value) {
    edit({ stage: "ready", error: t("importMs.noProjectsFolder") });
    return false;
  }
  const dest = manuscriptDestination({ folder: d.folder, name });
  try {
    const made = await call("import_project_cmd", { sourcePath: d.source, destPath: dest, name, language: d.language || null });
    manuscriptDraft.value = null;
    return await openProject(made.root);
  } catch (e) {
    edit({ stage: "ready", error: importErrorText(toFailure(e)) });
    return false;
  }
}

export async function pickManuscriptFolder(): Promise<void> {
  if (manuscriptDraft.value?.stage !== "ready") return;
  try {
    const dir = await plugin<string | string[] | null>("dialog|open", { directory: true, title: t("importMs.chooseFolder") });
    const path = Array.isArray(dir) ? dir[0] : dir;
    if (path) edit({ folder: path, error: null });
  } catch (e) {
    edit({ error: toFailure(e).message });
  }
}

// The palette's entry (the native menu has none).
export function registerImportManuscript(): void {
  registerCommand({ id: "file.importManuscript", title: () => t("importMs.open"), run: openImportManuscript });
}
