// The open project's metadata (labels, statuses, target, writing preferences, identity): read
// when a project opens, written back whole from the settings form (the commands emit nothing).
import { effect, signal } from "@preact/signals";
import type { ProjectMeta } from "../commands";
import { call } from "../ipc";
import { t } from "../i18n";
import { project } from "./project";

export const projectMeta = signal<ProjectMeta | null>(null);
export const settingsOpen = signal(false);

export async function loadProjectMeta(): Promise<ProjectMeta | null> {
  const root = project.peek()?.root;
  try {
    const m = await call("get_project_meta", {});
    if (project.peek()?.root === root) projectMeta.value = m;
    return m;
  } catch {
    return null;
  }
}

// Writes the whole record; answers the failure's text (a CommandError or the dispatcher's plain
// decoding rejection) or null when saved.
export async function saveProjectMeta(meta: ProjectMeta): Promise<string | null> {
  try {
    await call("set_project_meta", { args: meta });
  } catch (e) {
    return (e as Error).message;
  }
  projectMeta.value = meta;
  return null;
}

// Who writes comments: the project's author, else a neutral name.
export function projectAuthor(): string {
  const a = projectMeta.peek()?.identity.author.trim();
  return a ? a : t("comments.defaultAuthor");
}

export function followProjectMeta(): void {
  effect(() => {
    const p = project.value;
    projectMeta.value = null;
    settingsOpen.value = false;
    if (p) void loadProjectMeta();
  });
}
