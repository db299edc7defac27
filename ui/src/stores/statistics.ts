// The statistics dialog: the whole manuscript or chosen documents, counted by the native side
// from the files on disk (nothing cached).
import { effect, signal } from "@preact/signals";
import type { ProjectStatistics, StatsScope } from "../commands";
import { call } from "../ipc";
import { locale, t } from "../i18n";
import { binder } from "./binder";
import { flushAll } from "./editor";
import { project } from "./openProject";
import { projectMeta } from "./projectMeta";

export const statsOpen = signal(false);
export const statsScope = signal<"whole" | "documents">("whole");
export const chosenDocs = signal<ReadonlySet<string>>(new Set());
export const stats = signal<ProjectStatistics | null>(null);
export const statsBusy = signal(false);
export const statsError = signal<string | null>(null);

let asked = 0;

// Another project (or none): the figures, the choice of documents and the dialog were the last
// project's, and an answer still on its way is dropped.
let shown = project.peek();
effect(() => {
  if (project.value === shown) return;
  shown = project.value;
  asked++;
  statsOpen.value = false;
  statsScope.value = "whole";
  chosenDocs.value = new Set();
  stats.value = null;
  statsBusy.value = false;
  statsError.value = null;
});

export async function countStatistics(): Promise<void> {
  const mine = ++asked;
  // A chosen document since trashed is no longer offered, so it is not counted either.
  const live = binder.peek().nodes;
  const scope: StatsScope =
    statsScope.value === "whole" ? { kind: "whole" } : { kind: "documents", ulids: [...chosenDocs.value].filter((u) => live.has(u)) };
  statsBusy.value = true;
  statsError.value = null;
  try {
    // The files are counted: what is on the screen goes there first.
    await flushAll();
    // The part-of-speech counts follow the manuscript's language, else the interface's.
    const lang = projectMeta.peek()?.default_language || locale.peek();
    const s = await call("project_statistics_cmd", { scope, lang });
    if (mine === asked) stats.value = s;
  } catch (e) {
    // The figures on the screen would pass for an answer to this request.
    if (mine === asked) {
      stats.value = null;
      statsError.value = (e as Error).message;
    }
  } finally {
    if (mine === asked) statsBusy.value = false;
  }
}

export function openStatistics(): void {
  statsOpen.value = true;
  void countStatistics();
}

// Progress toward the word target and the deadline, from the whole manuscript's count.
export interface Progress {
  target: number | null;
  ratio: number | null; // 0…1 (capped)
  remaining: number | null;
  daysLeft: number | null; // negative when the deadline has passed
  perDay: number | null; // words a day to reach the target by the deadline
}

export function progress(words: number, target: number | null | undefined, deadline: string | null | undefined, today: Date): Progress {
  const tgt = target && target > 0 ? target : null;
  let daysLeft: number | null = null;
  const m = deadline ? /^(\d{4})-(\d{2})-(\d{2})$/.exec(deadline.trim()) : null;
  if (m) {
    const end = Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!);
    const start = Date.UTC(today.getFullYear(), today.getMonth(), today.getDate());
    daysLeft = Math.round((end - start) / 86400000);
  }
  const remaining = tgt !== null ? Math.max(0, tgt - words) : null;
  return {
    target: tgt,
    ratio: tgt !== null ? Math.min(1, words / tgt) : null,
    remaining,
    daysLeft,
    perDay: remaining !== null && daysLeft !== null && daysLeft > 0 ? Math.ceil(remaining / daysLeft) : null,
  };
}

// The whole percent of the target reached, rounded down in integers (29 / 100 × 100 is 28.99…).
export function percentReached(words: number, target: number): number {
  return Math.floor((Math.min(words, target) * 100) / target);
}

// The reading time as the dialog shows it: under a minute in seconds, else to the nearest
// minute (cutting the seconds off showed 1 min 59 s as "1 min").
export function readingTime(seconds: number): string {
  if (seconds < 60) return t("stats.seconds", { n: seconds });
  const minutes = Math.round(seconds / 60);
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return h > 0 ? t("stats.hoursMinutes", { h, m }) : t("stats.minutes", { n: m });
}

// The line under the progress bar; null without a deadline. Each figure takes its own plural.
export function progressNote(pr: Progress): string | null {
  if (pr.daysLeft === null) return null;
  if (pr.remaining === 0) return t("stats.reached");
  if (pr.daysLeft < 0) return t("stats.deadlinePassed", { n: -pr.daysLeft });
  if (pr.perDay === null) return t("stats.dueToday");
  return t("stats.perDay", { words: t("stats.perDayWords", { n: pr.perDay }), n: pr.daysLeft });
}
