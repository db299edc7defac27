// The mascot's actions: run one, and when the native side asks for the writer's confirmation,
// hold it until the writer answers, then call again with `confirmed` and the same arguments.
import type { MascotOutcome } from "../commands";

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

export function stepOf(o: MascotOutcome, args: Record<string, unknown>): Step {
  switch (o.kind) {
    case "ok": {
      const nav = o.data && typeof o.data.navigate === "string" ? o.data.navigate : null;
      return { kind: "done", summary: o.summary, navigate: nav, args: o.data?.args ?? null };
    }
    case "needsConfirmation":
      return { kind: "ask", pending: { name: o.action_name, summary: o.summary, args } };
    case "noProject":
      return { kind: "noProject" };
    case "unknownAction":
      return { kind: "failed", message: `unknown action: ${o.name}` };
    case "error":
      return { kind: "failed", message: o.message };
  }
}

export async function runAction(exec: Exec, name: string, args: Record<string, unknown>): Promise<Step> {
  return stepOf(await exec(name, args, false), args);
}

// The writer said yes: the same action, the same arguments, confirmed.
export async function confirmAction(exec: Exec, p: Pending): Promise<Step> {
  const step = stepOf(await exec(p.name, p.args, true), p.args);
  // A second request for confirmation would loop: report it as a failure instead.
  return step.kind === "ask" ? { kind: "failed", message: step.pending.summary } : step;
}
