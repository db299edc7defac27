// The open project's metadata (labels, statuses, word target, font, writing modes, typography,
// identity) from get_project_meta: read when a project opens, the one copy every view reads.
// A panel's change is a read-modify-write of the whole record, so that whatever another panel
// wrote meanwhile is kept (set_project_meta clears a field it is not sent); the settings form
// writes back the whole record it edited. The commands emit nothing.
import { computed, signal } from "@preact/signals";
import type { ProjectLabel, ProjectMeta, WritingMode } from "../commands";
import { call } from "../ipc";
import { t, type Key } from "../i18n";
import { showError } from "./errors";
import { project } from "./openProject";

export const projectMeta = signal<ProjectMeta | null>(null);
// The project settings dialog.
export const settingsOpen = signal(false);

export const DEFAULT_WIDTH = 680;

export const DEFAULT_MODE: WritingMode = {
  distraction_free: false,
  focus: false,
  focus_unit: "off",
  typewriter: false,
  df_content_width: DEFAULT_WIDTH,
};

export const writingMode = computed<WritingMode>(() => {
  const m = projectMeta.value?.writing_mode ?? DEFAULT_MODE;
  // A stored width of 0 (a record written without one) means the default.
  return { ...m, df_content_width: m.df_content_width > 0 ? m.df_content_width : DEFAULT_WIDTH };
});

export function resetProjectMeta(): void {
  projectMeta.value = null;
  settingsOpen.value = false;
}

// Reads the record as the files hold it now; kept only while the same project is open. A
// failure is shown unless the caller shows it itself (`report` false); null then.
export async function loadProjectMeta(report = true): Promise<ProjectMeta | null> {
  const root = project.peek()?.root;
  try {
    const m = await call("get_project_meta", {});
    if (project.peek()?.root === root) projectMeta.value = m;
    return m;
  } catch (e) {
    if (report) showError(e);
    return null;
  }
}

// Applies `change` to the record as the files hold it now, writes it, and keeps the result.
// Changes are written one after another, each on the record the one before left, so that two
// quick changes (a size and a preset) both stay; each shows at once.
let writes: Promise<unknown> = Promise.resolve();

export function updateProjectMeta(change: (m: ProjectMeta) => ProjectMeta): Promise<boolean> {
  if (projectMeta.value) projectMeta.value = change(projectMeta.value);
  const done = writes.then(async () => {
    try {
      const next = change(await call("get_project_meta", {}));
      await call("set_project_meta", { args: next });
      return true;
    } catch (e) {
      showError(e);
      await loadProjectMeta();
      return false;
    }
  });
  writes = done;
  return done;
}

// Writes the whole record as given (the settings form's), after the changes already queued;
// answers the failure's text (a CommandError or the dispatcher's plain decoding rejection), or
// null when it is written.
export function saveProjectMeta(meta: ProjectMeta): Promise<string | null> {
  const done = writes.then(async () => {
    try {
      await call("set_project_meta", { args: meta });
    } catch (e) {
      return (e as Error).message;
    }
    projectMeta.value = meta;
    return null;
  });
  writes = done;
  return done;
}

export function setWritingMode(patch: Partial<WritingMode>): Promise<boolean> {
  return updateProjectMeta((m) => {
    const stored = m.writing_mode ?? DEFAULT_MODE;
    const width = stored.df_content_width > 0 ? stored.df_content_width : DEFAULT_WIDTH;
    return { ...m, writing_mode: { ...stored, df_content_width: width, ...patch } };
  });
}

// The six labels of a new project carry English names: shown in the interface language while
// the writer has not renamed them.
const DEFAULT_LABELS: Record<string, [string, Key]> = {
  red: ["Red", "label.red"],
  orange: ["Orange", "label.orange"],
  yellow: ["Yellow", "label.yellow"],
  green: ["Green", "label.green"],
  blue: ["Blue", "label.blue"],
  purple: ["Purple", "label.purple"],
};
const DEFAULT_STATUSES: Record<string, [string, Key]> = {
  outline: ["Outline", "docStatus.outline"],
  draft: ["Draft", "docStatus.draft"],
  revised: ["Revised", "docStatus.revised"],
  done: ["Done", "docStatus.done"],
};

function shownName(table: Record<string, [string, Key]>, id: string, name: string): string {
  const d = table[id];
  return d && d[0] === name ? t(d[1]) : name;
}

export function labelName(l: ProjectLabel): string {
  return shownName(DEFAULT_LABELS, l.id, l.name);
}

export function statusName(s: { id: string; name: string }): string {
  return shownName(DEFAULT_STATUSES, s.id, s.name);
}

// A document's label as the front matter holds it: a label id, or (from elsewhere) its name.
export function findLabel(value: string | null | undefined): ProjectLabel | undefined {
  if (!value) return undefined;
  const labels = projectMeta.value?.labels ?? [];
  return labels.find((l) => l.id === value) ?? labels.find((l) => l.name.toLowerCase() === value.toLowerCase());
}

// Who writes comments: the project's author, else a neutral name.
export function projectAuthor(): string {
  const a = projectMeta.peek()?.identity.author.trim();
  return a ? a : t("comments.defaultAuthor");
}
