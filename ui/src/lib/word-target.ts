// The status bar's line for the word target: the manuscript's words over the target, the share
// reached and the days left to the deadline, in the interface language's number forms. The
// figures come from the statistics' own progress (stores/statistics).
import { formatDate, locale, t } from "../i18n";
import { progress } from "../stores/statistics";

export interface TargetLine {
  text: string;
  title: string;
  share: number; // 0…1, for the bar
}

// The share as a whole percentage, never rounded up to the next one: 99.6 % is not yet 100 %.
export function percentText(words: number, target: number, lang: string): string {
  const whole = Math.floor((words * 100) / target) / 100;
  return new Intl.NumberFormat(lang, { style: "percent", maximumFractionDigits: 0 }).format(whole);
}

// Null without a target.
export function targetLine(words: number, target: number | null | undefined, deadline: string | null | undefined, today: Date): TargetLine | null {
  const p = progress(words, target, deadline, today);
  if (p.target === null) return null;
  const parts = [t("progress.words", { words, target: p.target, percent: percentText(words, p.target, locale.value) })];
  if (p.daysLeft !== null) {
    if (p.daysLeft > 0) parts.push(t("progress.daysLeft", { n: p.daysLeft }));
    else if (p.daysLeft === 0) parts.push(t("progress.dueToday"));
    else parts.push(t("progress.overdue", { n: -p.daysLeft }));
  }
  const title =
    p.perDay !== null && deadline
      ? t("progress.titleDeadline", { deadline: deadlineText(deadline), perDay: p.perDay })
      : t("progress.title");
  return { text: parts.join(" · "), title, share: p.ratio ?? 0 };
}

// A YYYY-MM-DD day in the locale's long form (no time: the day is the writer's own).
function deadlineText(day: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day.trim());
  if (!m) return formatDate(day);
  return new Intl.DateTimeFormat(locale.value, { dateStyle: "long" }).format(new Date(+m[1]!, +m[2]! - 1, +m[3]!));
}
