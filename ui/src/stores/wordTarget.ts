// The manuscript's words for the status bar's word target, kept current as the writer types:
// the count of the files on disk (the whole manuscript, counted by the native side) plus what
// the shown document's text adds to its saved text at that count. The shown document's own
// saves and reloads need no new count (its reference stays); another document shown, a change
// to another file and a binder change do (debounced).
import { computed, effect, signal } from "@preact/signals";
import { call, on } from "../ipc";
import { LatestRequest } from "../lib/latest-request";
import type { TextLike } from "../lib/save-queue";
import { binder } from "./binder";
import { countWords, current, type Session } from "./editor";
import { project } from "./project";
import { projectMeta } from "./projectMeta";

export interface Base {
  words: number; // the manuscript's files, counted by the native side
  // Per document, the editor's count of its saved text when the files were counted: typing is
  // measured from there.
  refs: Map<string, number>;
}

export const manuscriptBase = signal<Base | null>(null);
export const baseFailure = signal<string | null>(null);
export const wordTarget = computed(() => projectMeta.value?.word_target ?? null);

// The manuscript's words now: the files' count, with the shown document's typing since.
export function liveWords(base: Base, s: Session | null, inManuscript: (ulid: string) => boolean, body: TextLike = s?.queue.body ?? ""): number {
  if (!s || !inManuscript(s.ulid)) return base.words;
  let ref = base.refs.get(s.ulid);
  if (ref === undefined) {
    // Opened after the count: its saved text is in it as it stands now.
    ref = countWords(s.queue.savedBody);
    base.refs.set(s.ulid, ref);
  }
  return Math.max(0, base.words + countWords(body) - ref);
}

export function inManuscript(ulid: string): boolean {
  const n = binder.peek().nodes.get(ulid);
  return n !== undefined && n.scope === "manuscript" && !n.trashed;
}

interface Counted {
  words: number;
  refs: Map<string, number>;
}

const latest = new LatestRequest<string, Counted>(
  {
    run: async (root) => {
      // The saved text must be the file's: a save's event comes before its reply, so a write
      // in flight is waited for (a while); a save after this asks again.
      const s = current.peek();
      for (let i = 0; s && s.queue.saving && i < 60; i++) await new Promise((r) => setTimeout(r, 50));
      const refs = new Map<string, number>();
      if (s) refs.set(s.ulid, countWords(s.queue.savedBody));
      const stats = await call("home_project_quick_stats_cmd", { path: root });
      return { words: stats.wordCount, refs };
    },
    apply: (a, root) => {
      if (project.peek()?.root !== root) return;
      manuscriptBase.value = a;
      baseFailure.value = null;
    },
    fail: (e, root) => {
      if (project.peek()?.root === root) baseFailure.value = (e as Error).message;
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    now: () => performance.now(),
  },
  1000,
);

// Counts the files again (debounced unless `immediate`); nothing without a target.
export function recount(immediate = false): void {
  const root = project.peek()?.root;
  if (!root || !wordTarget.peek()) {
    latest.cancel();
    manuscriptBase.value = null;
    baseFailure.value = null;
    return;
  }
  latest.request(root, immediate);
}

export function followWordTarget(): void {
  effect(() => {
    project.value;
    wordTarget.value;
    manuscriptBase.value = null;
    recount(true);
  });
  // A move or trash changes the manuscript without an event: the tree's replies do.
  effect(() => {
    binder.value;
    if (manuscriptBase.peek()) recount();
  });
  // The document shown before was saved on the way out: its typing is in the files now.
  effect(() => {
    current.value;
    if (manuscriptBase.peek()) recount(true);
  });
  on("document-changed", (p) => {
    if (p.path !== current.peek()?.path) recount();
  });
  for (const e of ["binder-node-added", "binder-node-removed", "binder-reload"] as const) on(e, () => recount());
}
