// Backups of the open project (back up now, the list, the interval, the folder) and project
// archives (.velm): saving the project as one, and opening one, or a backup, as a new project.
// Backups and archives report no progress of their own: a backup is "running" from
// backup_started to its backup_done or backup_failed, an archive while its command runs.
import { signal } from "@preact/signals";
import type { BackupDir, BackupEntry } from "../commands";
import { locale, t } from "../i18n";
import { call, on, plugin, toFailure } from "../ipc";
import { saveAll } from "./editor";
import { errors, showError } from "./errors";
import { registerCommand } from "./palette";
import { loadHome, newProjectPath, openProject, project, projectsDir } from "./project";

export const DEFAULT_INTERVAL = 30;
export const MAX_INTERVAL = 10080;
export const INTERVAL_CHOICES = [15, 30, 60, 120, 240, 480, 1440];
const INTERVAL_KEY = "backups.intervalMinutes";
const PARENT_KEY = "backups.defaultParentDir";

export const backupsOpen = signal(false);
export const backups = signal<BackupEntry[] | null>(null);
export const backupDir = signal<BackupDir | null>(null);
export const defaultParent = signal<string | null>(null);
export const intervalMinutes = signal(DEFAULT_INTERVAL);
export const backingUp = signal(false);
// A "Back up now" is waiting for its reply. Only this holds the button back: the writer may back
// up now while a scheduled backup runs.
export const backingUpNow = signal(false);
export const backupError = signal<string | null>(null);
export const backupNotice = signal<string | null>(null);
// Export or import running (the writer may close the dialog; the work goes on).
export const archiveBusy = signal<"export" | "import" | null>(null);
export const archiveError = signal<string | null>(null);
export const archiveNotice = signal<string | null>(null);

// The import being prepared: which archive, and the new project's folder.
export interface ImportDraft {
  archive: string;
  // "archive": a .velm file; "backup": a backup of the open project.
  source: "archive" | "backup";
  name: string; // the new project's folder name under the projects folder
  folder: string | null; // a folder the writer picked instead
  error: string | null;
  fromShell: boolean; // the archive the system asked us to open (pending in the shell)
}
export const importDraft = signal<ImportDraft | null>(null);

// Backups started (backup_started) and not ended yet: a manual and a scheduled one may run at once.
let running = 0;

function showRunning(): void {
  backingUp.value = backingUpNow.value || running > 0;
}

function backupEnded(): void {
  running = Math.max(0, running - 1);
  showRunning();
}

// The failures heard while a Back up now waits for its reply: one may be its own (shown on the
// sheet by its rejection), the others are the schedule's, shown once the reply tells which.
let heardWhileWaiting: string[] = [];

function showScheduledFailure(why: string): void {
  const message = t("backups.scheduledFailed", { why });
  if (!errors.value.some((e) => e.message === message)) showError(new Error(message));
}

// ---- pure helpers ------------------------------------------------------------------------------

// Bytes in the locale's form: B, kB, MB, GB with at most one decimal.
export function formatSize(bytes: number, loc: string = locale.value): string {
  const units = ["byte", "kilobyte", "megabyte", "gigabyte"] as const;
  let value = bytes;
  let i = 0;
  while (value >= 1000 && i < units.length - 1) {
    value /= 1000;
    i += 1;
  }
  return new Intl.NumberFormat(loc, {
    style: "unit",
    unit: units[i],
    unitDisplay: "short",
    maximumFractionDigits: i === 0 || value >= 100 ? 0 : 1,
  }).format(value);
}

// A stored interval: whole minutes from 1 to 10080, else the default.
export function validInterval(v: unknown): number {
  return typeof v === "number" && Number.isInteger(v) && v >= 1 && v <= MAX_INTERVAL ? v : DEFAULT_INTERVAL;
}

// The file's name without its folder and extension ("/a/My Novel.velm" → "My Novel").
export function archiveStem(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  return (dot > 0 ? name.slice(0, dot) : name).trim();
}

// The first of name, "name (2)", "name (3)", … whose folder no listed project uses.
export function freeProjectName(name: string, taken: ReadonlySet<string>, pathOf: (n: string) => string): string {
  if (!taken.has(pathOf(name))) return name;
  for (let n = 2; ; n++) {
    const candidate = `${name} (${n})`;
    if (!taken.has(pathOf(candidate))) return candidate;
  }
}

// A backup's "YYYY-MM-DDTHH:MM:SS" (UTC) as a Date.
export function backupDate(e: Pick<BackupEntry, "created_at">): Date {
  return new Date(`${e.created_at}Z`);
}

// The labels Velmora stores, in the interface's language; the writer's own as written.
export function backupLabel(label: string): string {
  if (label === "Manual") return t("backups.label.manual");
  if (label === "Auto") return t("backups.label.auto");
  return label === "" ? t("backups.label.manual") : label;
}

// ---- the backups place -------------------------------------------------------------------------

async function settingGet<T>(key: string): Promise<T | null> {
  return plugin<T | null>("store|get", { key });
}

async function settingSet(key: string, value: unknown): Promise<void> {
  await plugin("store|set", { key, value });
}

export async function loadBackups(): Promise<void> {
  backupError.value = null;
  try {
    const [list, dir] = await Promise.all([call("list_backups", {}), call("get_project_backup_dir", {})]);
    backups.value = list;
    backupDir.value = dir;
  } catch (e) {
    backups.value = backups.value ?? [];
    backupError.value = toFailure(e).message;
  }
  defaultParent.value = await settingGet<string>(PARENT_KEY).catch(() => null);
}

export function openBackups(): void {
  backupsOpen.value = true;
  backupNotice.value = null;
  archiveNotice.value = null;
  void loadBackups();
}

export function closeBackups(): void {
  backupsOpen.value = false;
}

export async function backUpNow(): Promise<void> {
  if (backingUpNow.value) return;
  backupError.value = null;
  backupNotice.value = null;
  backingUp.value = true; // backup_started follows at once
  backingUpNow.value = true;
  heardWhileWaiting = [];
  try {
    // The backup is made from the files: what is on the screen goes there first. A document that
    // cannot be saved does not stop the backup of the rest, but the notice says what it lacks.
    const unsaved = await saveAll();
    const made = await call("run_backup_cmd", { label: null });
    const size = formatSize(made.size_bytes);
    backupNotice.value = unsaved ? t("backups.doneUnsaved", { size, why: unsaved }) : t("backups.done", { size });
  } catch (e) {
    backupError.value = toFailure(e).message;
  } finally {
    backingUpNow.value = false;
    showRunning();
    const heard = heardWhileWaiting;
    heardWhileWaiting = [];
    const own = backupError.value === null ? -1 : heard.indexOf(backupError.value);
    heard.forEach((why, i) => {
      if (i !== own) showScheduledFailure(why);
    });
  }
  // Reloading would clear the failure just shown; a failed backup adds nothing to the list.
  if (backupsOpen.value && !backupError.value) await loadBackups();
}

export async function setBackupInterval(minutes: number): Promise<void> {
  const m = validInterval(minutes);
  backupError.value = null;
  try {
    await call("set_backup_schedule", { intervalMinutes: m });
    intervalMinutes.value = m;
    await settingSet(INTERVAL_KEY, m);
  } catch (e) {
    backupError.value = toFailure(e).message;
  }
}

async function pickFolder(title: string): Promise<string | null> {
  const picked = await plugin<string | string[] | null>("dialog|open", { directory: true, title });
  return Array.isArray(picked) ? (picked[0] ?? null) : picked;
}

// This project's backups folder on this machine: a picked one, or null for the default.
export async function setBackupFolder(choose: boolean): Promise<void> {
  backupError.value = null;
  try {
    let dir: string | null = null;
    if (choose) {
      dir = await pickFolder(t("backups.chooseFolder"));
      if (dir === null) return;
    }
    await call("set_project_backup_dir", { dir });
    await loadBackups();
  } catch (e) {
    backupError.value = toFailure(e).message;
  }
}

// The parent folder of every project's backups (unless a project has its own folder).
export async function setDefaultParent(choose: boolean): Promise<void> {
  backupError.value = null;
  try {
    let dir: string | null = null;
    if (choose) {
      dir = await pickFolder(t("backups.chooseParent"));
      if (dir === null) return;
    }
    await settingSet(PARENT_KEY, dir ?? "");
    defaultParent.value = dir;
    // The open project moves to the new default at once (its own folder, if any, stays).
    await call("set_project_backup_dir", { dir: backupDir.value?.override ?? null });
    await loadBackups();
  } catch (e) {
    backupError.value = toFailure(e).message;
  }
}

// ---- archives ----------------------------------------------------------------------------------

export async function saveAsArchive(): Promise<void> {
  const p = project.value;
  if (!p || archiveBusy.value) return;
  archiveError.value = null;
  archiveNotice.value = null;
  let dest: string | null;
  try {
    dest = await plugin<string | null>("dialog|save", { title: t("archive.saveTitle"), defaultPath: `${p.name || "Project"}.velm` });
  } catch (e) {
    archiveError.value = toFailure(e).message;
    return;
  }
  if (!dest) return;
  // What is on the screen goes into the archive: every open document, not only the one shown (a
  // document left with a failed save stays open behind the next).
  if (await saveAll()) {
    archiveError.value = t("archive.unsaved");
    return;
  }
  archiveBusy.value = "export";
  try {
    await call("export_project_archive_cmd", { destPath: dest });
    archiveNotice.value = t("archive.saved", { path: dest });
  } catch (e) {
    archiveError.value = toFailure(e).message;
  } finally {
    archiveBusy.value = null;
  }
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

async function draftFor(archive: string, source: ImportDraft["source"], name: string, fromShell: boolean): Promise<void> {
  archiveError.value = null;
  archiveNotice.value = null;
  const taken = await takenProjectPaths();
  importDraft.value = {
    archive,
    source,
    name: freeProjectName(name || "Project", taken, newProjectPath),
    folder: null,
    error: null,
    fromShell,
  };
}

// File → Open archive…: pick a .velm file, then where the new project goes.
export async function openArchive(): Promise<void> {
  if (archiveBusy.value) return;
  let picked: string | string[] | null;
  try {
    picked = await plugin<string | string[] | null>("dialog|open", { title: t("archive.openTitle") });
  } catch (e) {
    archiveError.value = toFailure(e).message;
    return;
  }
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (path) await draftFor(path, "archive", archiveStem(path), false);
}

// A backup of the open project, unpacked as a new project beside the others.
export async function restoreBackupAsProject(e: BackupEntry): Promise<void> {
  const dir = backupDir.value?.effective;
  if (!dir) return;
  const day = e.created_at.slice(0, 10);
  await draftFor(`${dir}/${e.filename}`, "backup", t("backups.restoredName", { name: project.value?.name ?? "Project", date: day }), false);
}

export function editDraft(p: Partial<ImportDraft>): void {
  if (importDraft.value) importDraft.value = { ...importDraft.value, ...p };
}

export async function pickDraftFolder(): Promise<void> {
  try {
    const dir = await pickFolder(t("archive.chooseFolder"));
    if (dir) editDraft({ folder: dir, error: null });
  } catch (e) {
    editDraft({ error: toFailure(e).message });
  }
}

// The folder the draft imports into.
export function draftDestination(d: ImportDraft): string {
  return d.folder ?? newProjectPath(d.name);
}

// The shell keeps an archive the system opened until someone takes it.
function releasePending(d: ImportDraft): void {
  if (d.fromShell) void call("take_pending_velm_file", {}).catch(() => undefined);
}

export function cancelImport(): void {
  const d = importDraft.value;
  if (d && archiveBusy.value !== "import") {
    releasePending(d);
    importDraft.value = null;
  }
}

export async function runImport(): Promise<void> {
  const d = importDraft.value;
  if (!d || archiveBusy.value) return;
  if (d.folder === null && d.name.trim() === "") return editDraft({ error: t("archive.nameRequired") });
  if (!projectsDir.value) await loadHome();
  // Without the projects folder the new project's path would start at the file system's root.
  if (d.folder === null && !projectsDir.value) return editDraft({ error: t("archive.noProjectsFolder") });
  const dest = draftDestination(d);
  editDraft({ error: null });
  archiveBusy.value = "import";
  try {
    const made = await call("import_project_archive_cmd", { archivePath: d.archive, destDir: dest });
    releasePending(d);
    importDraft.value = null;
    archiveBusy.value = null;
    backupsOpen.value = false;
    await openProject(made);
  } catch (e) {
    archiveBusy.value = null;
    const f = toFailure(e);
    // The one refusal the writer can mend here, in the interface's language.
    const notEmpty = f.kind === "invalid_input" && f.message.startsWith("Destination folder is not empty: ");
    editDraft({ error: notEmpty ? t("archive.notEmpty", { path: dest }) : f.message });
  }
}

// ---- start-up ----------------------------------------------------------------------------------

let started = false;

// Once per page: the stored interval to the native side (which does not keep it), the
// backup and archive events, the archive commands (the menu's items run them by these ids), and
// an archive the system opened.
export async function startBackups(): Promise<void> {
  if (started) return;
  started = true;
  registerCommand({ id: "app.saveAsArchive", title: () => t("archive.save"), when: () => project.value !== null, run: saveAsArchive });
  registerCommand({ id: "app.openArchive", title: () => t("archive.open"), run: openArchive });
  on("backup_started", () => {
    running += 1;
    showRunning();
  });
  on("backup_done", () => {
    backupEnded();
    if (backupsOpen.value) void loadBackups();
  });
  on("backup_failed", (why) => {
    backupEnded();
    // A Back up now that fails shows its own rejection on the sheet. Any other failure is the
    // schedule's, which no one is waiting for: it stays on the screen until dismissed, once
    // however many intervals fail alike.
    if (backingUpNow.value) {
      heardWhileWaiting.push(why);
      return;
    }
    showScheduledFailure(why);
  });
  on("velm-file-opened", (path) => {
    if (typeof path === "string" && !importDraft.value) void draftFor(path, "archive", archiveStem(path), true);
  });
  const stored = validInterval(await settingGet<number>(INTERVAL_KEY).catch(() => null));
  intervalMinutes.value = stored;
  await call("set_backup_schedule", { intervalMinutes: stored }).catch(() => undefined);
  const pending = await call("take_pending_velm_file", {}).catch(() => null);
  if (pending) await draftFor(pending, "archive", archiveStem(pending), false);
}
