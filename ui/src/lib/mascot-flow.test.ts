import { describe, expect, it } from "vitest";
import type { MascotOutcome } from "../commands";
import { argsFor, confirmAction, MASCOT_ACTIONS, runAction, type Exec } from "./mascot-flow";

// A native side answering like mascot_execute_action, recording its calls.
function native(answer: (name: string, args: Record<string, unknown>, confirmed: boolean) => MascotOutcome) {
  const calls: [string, Record<string, unknown>, boolean][] = [];
  const exec: Exec = async (n, a, c) => {
    calls.push([n, a, c]);
    return answer(n, a, c);
  };
  return { calls, exec };
}

const snapshotting = native((name, args, confirmed) => {
  if (!confirmed) return { kind: "needsConfirmation", action_name: name, summary: "Save a snapshot of the current document" };
  return typeof args.ulid === "string" ? { kind: "ok", summary: "Snapshot saved.", data: {} } : { kind: "error", message: "no document" };
});

describe("mascot actions", () => {
  it("lists the nine actions", () => {
    expect(MASCOT_ACTIONS).toHaveLength(9);
  });

  it("asks first, then calls again confirmed with the same document", async () => {
    const step = await runAction(snapshotting.exec, "create_snapshot", argsFor("create_snapshot", "01HDOC"));
    expect(step).toEqual({ kind: "ask", pending: { name: "create_snapshot", summary: "Save a snapshot of the current document", args: { ulid: "01HDOC" } } });
    if (step.kind !== "ask") return;
    expect(await confirmAction(snapshotting.exec, step.pending)).toMatchObject({ kind: "done", summary: "Snapshot saved." });
    expect(snapshotting.calls).toEqual([
      ["create_snapshot", { ulid: "01HDOC" }, false],
      ["create_snapshot", { ulid: "01HDOC" }, true],
    ]);
  });

  it("sends no made-up document when none is open", async () => {
    expect(argsFor("create_snapshot", null)).toEqual({});
    expect(argsFor("word_count", "01HDOC")).toEqual({});
    expect(await confirmAction(snapshotting.exec, { name: "create_snapshot", summary: "", args: {} })).toEqual({ kind: "failed", message: "no document" });
  });

  it.each([
    [{ kind: "ok", summary: "Opening statistics panel.", data: { navigate: "statistics" } }, { kind: "done", navigate: "statistics" }],
    [{ kind: "ok", summary: "12 words", data: { word_count: 12 } }, { kind: "done", navigate: null }],
    [{ kind: "noProject" }, { kind: "noProject" }],
    [{ kind: "unknownAction", name: "fly" }, { kind: "failed", message: "unknown action: fly" }],
  ] as [MascotOutcome, object][])("the outcome %j becomes %j", async (outcome, want) => {
    expect(await runAction(native(() => outcome).exec, "x", {})).toMatchObject(want);
  });

  it("never loops when the confirmed call asks again", async () => {
    const n = native((name) => ({ kind: "needsConfirmation", action_name: name, summary: "Again" }));
    expect(await confirmAction(n.exec, { name: "toggle_distraction_free", summary: "", args: {} })).toEqual({ kind: "failed", message: "Again" });
  });
});
