// The open project and the home screen's lists.
import { signal } from "@preact/signals";
import type { OpenedProject, QuickStats } from "../commands";
import { call, plugin, toFailure } from "../ipc";
import { locale, t } from "../i18n";
import { attempt, showError } from "./errors";
import { forgetProject, rememberProject } from "./settings";
import { loadBinder, resetBinder } from "./binder";
import { closeAll } from "./editor";
import { loadProjectMeta, metaWritten, resetProjectMeta } from "./projectMeta";
import { closePopups } from "./popups";
import { project } from "./openProject";

// The steps of an open as User Timing measures ("open: …"), read by the interface benchmark.
async function timed<T>(name: string, step: () => Promise<T>): Promise<T> {
  const start = `open: ${name} start`;
  performance.mark(start);
  try {
    return await step();
  } finally {
    performance.measure(`open: ${name}`, start);
  }
}

export interface DeviceEntry {
  root: string;
  name: string;
  stats: QuickStats | null;
}

export { project };
export const projectsDir = signal<string>("");
export const device = signal<DeviceEntry[] | null>(null);
export const homeError = signal<string | null>(null);

export async function loadHome(): Promise<void> {
  try {
    const list = await call("list_device_projects_cmd", {});
    projectsDir.value = list.dir;
    device.value = list.projects.map((p) => ({ ...p, stats: null }));
    homeError.value = null;
    await Promise.all(
      list.projects.map(async (p) => {
        try {
          const stats = await call("home_project_quick_stats_cmd", { path: p.root });
          device.value = (device.value ?? []).map((d) => (d.root === p.root ? { ...d, stats } : d));
        } catch (e) {
          showError(e);
        }
      }),
    );
  } catch (e) {
    device.value = [];
    homeError.value = (e as Error).message;
  }
}

async function enter(opened: OpenedProject, asked?: string): Promise<void> {
  resetBinder();
  resetProjectMeta();
  project.value = opened;
  // The binder first: the recent list and the metadata do not hold it up.
  void rememberProject(opened.root, opened.name, asked);
  await Promise.all([timed("binder listing", loadBinder), timed("project metadata", loadProjectMeta)]);
}

// Before the open project changes: its popups save into it and go (a popup's saves would
// otherwise land in the next project), then the main window's documents. False when a text
// could not be saved: then the project stays.
export async function leaveProject(): Promise<boolean> {
  if (!((await closePopups()) && (await closeAll()))) return false;
  await metaWritten();
  return true;
}

// How many times the writer went Home. An open that answers after the writer went Home (an
// imported archive's project, a slow folder) leaves the home screen shown: the project is open
// natively, as after any visit Home, and the next open replaces it.
let homeVisits = 0;
function wentHomeSince(visits: number): boolean {
  if (homeVisits === visits || project.value !== null) return false;
  void loadHome(); // the list was read before the project came
  return true;
}

export async function openProject(path: string): Promise<boolean> {
  if (!(await leaveProject())) return false;
  const visits = homeVisits;
  let opened: OpenedProject;
  try {
    opened = await timed("open_project_cmd", () => call("open_project_cmd", { path }));
  } catch (e) {
    // The store's reason ("No such file or directory") does not say which folder it was about.
    showError(t("home.openFailed", { path, reason: toFailure(e).message }));
    return false;
  }
  if (wentHomeSince(visits)) return false;
  await enter(opened, path);
  return true;
}

export function newProjectPath(name: string): string {
  return `${projectsDir.value}/${name.replace(/[/\\:*?"<>|]/g, "-").trim()}.velmora`;
}

// While a creation runs, a second press of Create (a double click) asks for nothing: it would
// only be refused as a project that already exists.
let creating: Promise<boolean> | null = null;

export function createProject(name: string, language: string | null): Promise<boolean> {
  if (creating) return Promise.resolve(false);
  return (creating = createOnce(name, language).finally(() => (creating = null)));
}

async function createOnce(name: string, language: string | null): Promise<boolean> {
  if (!(await leaveProject())) return false;
  if (!projectsDir.value) await loadHome();
  // Without the projects folder the path would start at the file system's root; the home
  // screen shows why it is missing.
  if (!projectsDir.value) return false;
  const visits = homeVisits;
  const opened = await attempt(() => call("create_project_cmd", { path: newProjectPath(name), name, language }));
  if (!opened || wentHomeSince(visits)) return false;
  await enter(opened);
  return true;
}

export async function openFolder(title: string): Promise<void> {
  const path = await attempt(() => plugin<string | null>("dialog|open", { directory: true, title }));
  if (path) await openProject(path);
}

// The tour: its own project in the application-data folder, made on first use.
export async function openTour(): Promise<void> {
  const path = await attempt(() => call("tour_demo_project_path", {}));
  if (!path) return;
  if (!(await leaveProject())) return;
  const visits = homeVisits;
  let notOpened: unknown = null;
  const opened = await call("open_project_cmd", { path }).catch((e: unknown) => ((notOpened = e), null));
  if (opened) return void (wentHomeSince(visits) || (await enter(opened)));
  try {
    const created = await call("create_project_cmd", { path, name: t("home.tourName"), language: locale.value });
    if (!wentHomeSince(visits)) await enter(created);
  } catch (e) {
    // The store refuses to create over a project that is there: that tour could not be opened,
    // and the open's reason is the one that tells the writer what is wrong.
    showError(toFailure(e).message.startsWith("A project already exists in ") && notOpened ? notOpened : e);
  }
}

export async function deleteTour(): Promise<void> {
  const path = await attempt(() => call("tour_demo_project_path", {}));
  if (!path) return;
  if ((await attempt(() => call("delete_tour_demo_project", { path }))) === undefined) return;
  await forgetProject(path);
}

export async function goHome(): Promise<void> {
  if (!(await leaveProject())) return;
  homeVisits += 1;
  project.value = null;
  resetBinder();
  resetProjectMeta();
  await loadHome();
}
