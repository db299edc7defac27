// The snapshots of the document in the editor: the list, taking one, comparing, restoring and
// deleting. Every action first saves the writer's pending typing, so a snapshot holds and a
// comparison shows what is on the screen, and a restore never drops a word typed before it.
import { signal } from "@preact/signals";
import type { SnapshotInfo, TextDiff } from "../commands";
import { formatDate, t } from "../i18n";
import { call, on, toFailure } from "../ipc";
import { current, documentChanged } from "./editor";
import { showError } from "./errors";

export interface SnapshotsView {
  ulid: string | null;
  list: SnapshotInfo[] | null; // null while loading
  error: string | null;
  notice: string | null;
  busy: boolean;
}

// A comparison being shown: from `before` to `after` (a snapshot, or the current text).
export interface Comparison {
  before: string;
  after: string;
  diff: TextDiff;
  // The "before" snapshot, which the dialog offers to restore.
  snapshot: SnapshotInfo;
}

export type Asking = { action: "restore" | "delete"; snapshot: SnapshotInfo };

export const view = signal<SnapshotsView>({ ulid: null, list: null, error: null, notice: null, busy: false });
export const comparison = signal<Comparison | null>(null);
export const asking = signal<Asking | null>(null);
// Snapshots picked for comparing two (at most two; the older is the "before").
export const picked = signal<string[]>([]);

function patch(p: Partial<SnapshotsView>): void {
  view.value = { ...view.value, ...p };
}

function fail(e: unknown): void {
  patch({ error: toFailure(e).message, notice: null, busy: false });
}

// Whether the panel still shows `ulid`: an action's reply may come after the writer moved on to
// another document, whose panel it must leave alone.
function shows(ulid: string): boolean {
  return view.value.ulid === ulid;
}

// A failure of an action on `ulid`: in its panel, or, once the panel shows another document,
// where every other failure is shown.
function failFor(ulid: string, e: unknown): void {
  if (shows(ulid)) fail(e);
  else showError(e);
}

// The time of a snapshot ("YYYY-MM-DDTHH:MM:SS", UTC) in the interface's locale.
export function snapshotTime(s: Pick<SnapshotInfo, "taken_at">): string {
  return formatDate(`${s.taken_at}Z`);
}

const BEFORE_ROLLBACK = /^Before rollback to (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)$/;

// What the writer reads as a snapshot's name: their label, or words for the ones Velmora took.
export function snapshotTitle(s: SnapshotInfo): string {
  const rollback = s.label?.match(BEFORE_ROLLBACK);
  if (rollback) return t("snapshots.beforeRollback", { date: formatDate(`${rollback[1]}Z`) });
  if (s.label === "Before automatic merge (your edit)") return t("snapshots.beforeMergeMine");
  if (s.label === "Before automatic merge (incoming)") return t("snapshots.beforeMergeTheirs");
  if (s.label !== null && s.label.trim() !== "") return s.label;
  return s.kind === "auto" ? t("snapshots.autoTitle") : t("snapshots.untitled");
}

let loadSeq = 0;

export async function loadSnapshots(ulid: string): Promise<void> {
  const seq = ++loadSeq;
  if (view.value.ulid !== ulid) {
    view.value = { ulid, list: null, error: null, notice: null, busy: false };
    picked.value = [];
    // A confirmation or comparison names the other document's snapshot: confirmed here, it
    // would act on this one.
    asking.value = null;
    comparison.value = null;
  }
  try {
    const list = await call("list_snapshots_cmd", { ulid });
    if (seq !== loadSeq || view.value.ulid !== ulid) return;
    patch({ list });
    const ids = new Set(list.map((s) => s.id));
    picked.value = picked.value.filter((id) => ids.has(id));
  } catch (e) {
    if (seq === loadSeq) fail(e);
  }
}

// Saves the document's pending typing; false (with the error shown) when it stays unsaved.
async function savedFirst(ulid: string): Promise<boolean> {
  const s = current.value;
  if (!s || s.ulid !== ulid) return true;
  await s.queue.flush();
  if (!s.queue.dirty) return true;
  if (shows(ulid)) patch({ error: t("snapshots.unsaved"), notice: null, busy: false });
  else showError(new Error(t("snapshots.unsaved")));
  return false;
}

export async function takeSnapshot(ulid: string, label: string): Promise<boolean> {
  patch({ busy: true, error: null, notice: null });
  if (!(await savedFirst(ulid))) return false;
  try {
    const made = await call("create_snapshot_cmd", { ulid, label: label.trim() === "" ? null : label.trim() });
    if (!shows(ulid)) return true;
    patch({ busy: false, notice: t("snapshots.taken", { title: snapshotTitle(made) }) });
    await loadSnapshots(ulid);
    return true;
  } catch (e) {
    failFor(ulid, e);
    return false;
  }
}

export async function compareWithCurrent(ulid: string, s: SnapshotInfo): Promise<void> {
  patch({ busy: true, error: null, notice: null });
  if (!(await savedFirst(ulid))) return;
  try {
    const diff = await call("compare_snapshot_to_current_cmd", { snapshotId: s.id, ulid });
    if (!shows(ulid)) return;
    comparison.value = { before: `${snapshotTitle(s)} · ${snapshotTime(s)}`, after: t("snapshots.currentText"), diff, snapshot: s };
    patch({ busy: false });
  } catch (e) {
    failFor(ulid, e);
  }
}

export function togglePicked(id: string): void {
  const now = picked.value;
  picked.value = now.includes(id) ? now.filter((x) => x !== id) : [...now, id].slice(-2);
}

// The two picked snapshots, older first.
export async function comparePicked(): Promise<void> {
  const list = view.value.list ?? [];
  const chosen = list.filter((s) => picked.value.includes(s.id));
  if (chosen.length !== 2) return;
  // The list is newest first.
  const [newer, older] = chosen as [SnapshotInfo, SnapshotInfo];
  const ulid = view.value.ulid ?? "";
  patch({ busy: true, error: null, notice: null });
  try {
    const diff = await call("diff_snapshots_cmd", { snapshotIdA: older.id, snapshotIdB: newer.id });
    if (!shows(ulid)) return;
    comparison.value = {
      before: `${snapshotTitle(older)} · ${snapshotTime(older)}`,
      after: `${snapshotTitle(newer)} · ${snapshotTime(newer)}`,
      diff,
      snapshot: older,
    };
    patch({ busy: false });
  } catch (e) {
    failFor(ulid, e);
  }
}

export function ask(action: Asking["action"], snapshot: SnapshotInfo): void {
  asking.value = { action, snapshot };
}

export function cancelAsking(): void {
  asking.value = null;
}

// The asked action, once the writer confirmed it.
export async function confirmAsked(): Promise<void> {
  const a = asking.value;
  asking.value = null;
  const ulid = view.value.ulid;
  if (!a || !ulid) return;
  if (a.action === "delete") return deleteSnapshot(ulid, a.snapshot);
  return restoreSnapshot(ulid, a.snapshot);
}

async function restoreSnapshot(ulid: string, s: SnapshotInfo): Promise<void> {
  patch({ busy: true, error: null, notice: null });
  if (!(await savedFirst(ulid))) return;
  try {
    const hash = await call("restore_snapshot_cmd", { snapshotId: s.id, ulid });
    // A restore tells the windows only its new hash: the editor takes the file again itself.
    await documentChanged(ulid, hash);
    if (!shows(ulid)) return;
    comparison.value = null;
    patch({ busy: false, notice: t("snapshots.restored", { date: snapshotTime(s) }) });
    await loadSnapshots(ulid);
  } catch (e) {
    failFor(ulid, e);
  }
}

async function deleteSnapshot(ulid: string, s: SnapshotInfo): Promise<void> {
  patch({ busy: true, error: null, notice: null });
  try {
    await call("delete_snapshot_cmd", { snapshotId: s.id });
    if (!shows(ulid)) return;
    picked.value = picked.value.filter((id) => id !== s.id);
    patch({ busy: false, notice: t("snapshots.deleted", { title: snapshotTitle(s) }) });
    await loadSnapshots(ulid);
  } catch (e) {
    failFor(ulid, e);
  }
}

// The panel went away: stop following its document.
export function hideSnapshots(): void {
  loadSeq += 1;
  view.value = { ulid: null, list: null, error: null, notice: null, busy: false };
  picked.value = [];
  asking.value = null;
  comparison.value = null;
}

export function dismissMessage(): void {
  patch({ error: null, notice: null });
}

let following = false;
let autoTimer: ReturnType<typeof setTimeout> | null = null;

// A restore by someone else (an agent, the mascot) and the automatic snapshots that follow
// saves: the open document's list and text stay current.
export function followSnapshotEvents(): void {
  if (following) return;
  following = true;
  on("snapshot_restored", (hash) => {
    const s = current.value;
    if (!s) return;
    void documentChanged(s.ulid, hash);
    if (view.value.ulid === s.ulid) void loadSnapshots(s.ulid);
  });
  // An automatic snapshot is taken off the save's reply: look again a moment later.
  on("autosave_done", () => {
    if (autoTimer) clearTimeout(autoTimer);
    autoTimer = setTimeout(() => {
      const ulid = view.value.ulid;
      if (ulid && current.value?.ulid === ulid) void loadSnapshots(ulid);
    }, 1500);
  });
}
