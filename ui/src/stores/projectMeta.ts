// The open project's metadata (labels, statuses, word target, font, writing modes, typography,
// identity) from get_project_meta: read when a project opens, the one copy every view reads.
// A panel's change is a read-modify-write of the whole record, so that whatever another panel
// wrote meanwhile is kept (set_project_meta clears a field it is not sent); the settings form
// writes the fields the writer changed in it the same way. The commands emit nothing.
import { computed, signal } from "@preact/signals";
import type { ProjectLabel, ProjectMeta, WritingMode } from "../commands";
import { call } from "../ipc";
import { t, type Key } from "../i18n";
import { toDraft, toMeta } from "../lib/meta-form";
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

// Reads the record as the files hold it now, after the changes already on their way, so that
// it never shows a record from before one of them; kept only while the same project is open. A
// failure is shown unless the caller shows it itself (`report` false); null then.
export async function loadProjectMeta(report = true): Promise<ProjectMeta | null> {
  await writes;
  return read(report);
}

async function read(report: boolean): Promise<ProjectMeta | null> {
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

// Once every change on its way is written: the commands act on whichever project is open, so a
// project is left only after them.
export function metaWritten(): Promise<void> {
  return writes.then(() => undefined);
}

export function updateProjectMeta(change: (m: ProjectMeta) => ProjectMeta): Promise<boolean> {
  if (projectMeta.value) projectMeta.value = change(projectMeta.value);
  const done = writes.then(async () => {
    try {
      const next = change(await call("get_project_meta", {}));
      await call("set_project_meta", { args: next });
      return true;
    } catch (e) {
      showError(e);
      await read(true);
      return false;
    }
  });
  writes = done;
  return done;
}

// The record the settings form starts from: a width of 0 (a record written without one) is the
// default width the editor uses, so that the form does not refuse a value the writer never set.
export function formRecord(m: ProjectMeta): ProjectMeta {
  const mode = m.writing_mode;
  return mode.df_content_width > 0 ? m : { ...m, writing_mode: { ...mode, df_content_width: DEFAULT_WIDTH } };
}

const same = (a: unknown, b: unknown): boolean => JSON.stringify(a) === JSON.stringify(b);

// `now` with what `mine` changed from `base`: the settings form's edits, field by field (each
// member of the writing mode, the typography and the identity on its own), over whatever was
// written meanwhile (a mode's shortcut, another window, a compile, a synchronisation).
function edited(base: ProjectMeta, mine: ProjectMeta, now: ProjectMeta): ProjectMeta {
  const next: ProjectMeta = { ...now };
  const whole = ["labels", "statuses", "font", "word_target", "word_deadline", "default_language", "compile_options"] as const;
  for (const k of whole) if (!same(mine[k], base[k])) (next as unknown as Record<string, unknown>)[k] = mine[k];
  const each = <T extends object>(b: T, m: T, n: T): T => {
    const out = { ...n } as Record<string, unknown>;
    for (const [k, v] of Object.entries(m)) if (!same(v, (b as Record<string, unknown>)[k])) out[k] = v;
    return out as T;
  };
  next.writing_mode = each(base.writing_mode, mine.writing_mode, now.writing_mode);
  next.typography = each(base.typography, mine.typography, now.typography);
  next.identity = each(base.identity, mine.identity, now.identity);
  return next;
}

// Writes the settings form's record (`meta`, edited from `base`, the record the form was filled
// from), after the changes already queued: only the fields the writer changed in the form are
// taken from it. Answers the failure's text (a CommandError or the dispatcher's plain decoding
// rejection), or null when it is written.
export function saveProjectMeta(meta: ProjectMeta, base: ProjectMeta): Promise<string | null> {
  const root = project.peek()?.root;
  // The base as the form itself would send it unedited: its spelling of a value is no edit.
  const ref = toMeta(toDraft(base));
  const done = writes.then(async () => {
    let next: ProjectMeta;
    try {
      next = edited(ref, meta, await call("get_project_meta", {}));
      await call("set_project_meta", { args: next });
    } catch (e) {
      return (e as Error).message;
    }
    if (project.peek()?.root === root) projectMeta.value = next;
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
