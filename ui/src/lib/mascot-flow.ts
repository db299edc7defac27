// The mascot's actions: run one, and when the native side asks for the writer's confirmation,
// hold it until the writer answers, then call again with `confirmed` and the same arguments.
import type { MascotOutcome } from "../commands";
import { t, type Key } from "../i18n";

export const MASCOT_ACTIONS = [
  "word_count", "open_settings", "open_compile_panel", "open_ambient_mixer", "open_statistics_panel",
  "ambient_sounds_play", "ambient_sounds_stop", "toggle_distraction_free", "create_snapshot",
] as const;
export type MascotAction = (typeof MASCOT_ACTIONS)[number];

export type Exec = (name: string, args: Record<string, unknown>, confirmed: boolean) => Promise<MascotOutcome>;

export interface Pending {
  name: string;
  summary: string;
  args: Record<string, unknown>;
}

export type Step =
  | { kind: "done"; summary: string; navigate: string | null; args: unknown }
  | { kind: "ask"; pending: Pending }
  | { kind: "noProject" }
  | { kind: "failed"; message: string };

// The arguments an action is sent with: the snapshot names the writer's current document.
export function argsFor(name: string, currentUlid: string | null, extra: Record<string, unknown> = {}): Record<string, unknown> {
  if (name === "create_snapshot") return currentUlid ? { ...extra, ulid: currentUlid } : { ...extra };
  return { ...extra };
}

// The native side words its summaries in English: the writer reads them in the interface's
// language, built from the action and its data; the native text stands in only when the data
// a translation needs is missing.
function doneText(name: string, summary: string, data: Record<string, unknown> | undefined): string {
  const d = data ?? {};
  const text = (v: unknown) => (typeof v === "string" ? v : null);
  switch (name) {
    case "word_count":
      return typeof d.word_count === "number" && typeof d.document_count === "number"
        ? t("mascot.done.word_count", { words: d.word_count, n: d.document_count })
        : summary;
    case "create_snapshot": {
      const id = text(d.snapshot_id);
      return id ? t("mascot.done.create_snapshot", { id: id.slice(0, 16) }) : summary;
    }
    case "open_settings": {
      const category = d.args && typeof d.args === "object" ? text((d.args as Record<string, unknown>).category) : null;
      return category !== null ? t("mascot.done.open_settings_in", { category }) : t("mascot.done.open_settings");
    }
    case "open_compile_panel": {
      const format = d.args && typeof d.args === "object" ? text((d.args as Record<string, unknown>).format) : null;
      return t("mascot.done.open_compile_panel", { format: format ?? t("mascot.theProject") });
    }
    case "open_ambient_mixer":
    case "open_statistics_panel":
    case "ambient_sounds_play":
    case "ambient_sounds_stop":
    case "toggle_distraction_free":
      return t(`mascot.done.${name}` as Key);
    default:
      return summary;
  }
}

const ASKING = new Set(["ambient_sounds_play", "ambient_sounds_stop", "toggle_distraction_free", "create_snapshot"]);

function askText(name: string, summary: string): string {
  return ASKING.has(name) ? t(`mascot.ask.${name}` as Key) : summary;
}

// The word count answers a missing project with an error of this text, not with noProject.
const NO_PROJECT_MESSAGE = "No project open";

export function stepOf(o: MascotOutcome, args: Record<string, unknown>, name = ""): Step {
  switch (o.kind) {
    case "ok": {
      const nav = o.data && typeof o.data.navigate === "string" ? o.data.navigate : null;
      return { kind: "done", summary: doneText(name, o.summary, o.data), navigate: nav, args: o.data?.args ?? null };
    }
    case "needsConfirmation":
      return { kind: "ask", pending: { name: o.action_name, summary: askText(o.action_name, o.summary), args } };
    case "noProject":
      return { kind: "noProject" };
    case "unknownAction":
      return { kind: "failed", message: t("mascot.unknown", { name: o.name }) };
    case "error":
      return o.message === NO_PROJECT_MESSAGE ? { kind: "noProject" } : { kind: "failed", message: o.message };
  }
}

export async function runAction(exec: Exec, name: string, args: Record<string, unknown>): Promise<Step> {
  return stepOf(await exec(name, args, false), args, name);
}

// The writer said yes: the same action, the same arguments, confirmed.
export async function confirmAction(exec: Exec, p: Pending): Promise<Step> {
  const o = await exec(p.name, p.args, true);
  // A second request for confirmation would loop: report it as a failure instead.
  return o.kind === "needsConfirmation" ? { kind: "failed", message: o.summary } : stepOf(o, p.args, p.name);
}
