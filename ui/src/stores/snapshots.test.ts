import { afterEach, describe, expect, it } from "vitest";
import type { DocumentReply, SnapshotInfo } from "../commands";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import { closeAll, current, openDocument } from "./editor";
import {
  ask, asking, compareWithCurrent, comparePicked, comparison, confirmAsked, loadSnapshots,
  snapshotTitle, takeSnapshot, togglePicked, view,
} from "./snapshots";

const ULID = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const OTHER = "01ARZ3NDEKTSV4RRFFQ69G5FAW";

function reply(body: string, hash: string): DocumentReply {
  return {
    ulid: ULID, title: "Scene", synopsis: null, language: null, label: null, status: null, notes: null,
    keywords: [], target: null, deadline: null, extra: {}, body, content_hash: hash,
  };
}

function snap(id: string, taken_at: string, kind: SnapshotInfo["kind"] = "manual", label: string | null = null): SnapshotInfo {
  return { id, node_ulid: ULID, taken_at, kind, label, content_hash: "x", word_count: 3 };
}

// A stand-in for the native side: a document file, its snapshots, and every call in order. A
// command named in `held` answers only once released.
function nativeSide() {
  const file = { body: "The grey harbour.\n", hash: "h0", n: 0 };
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const list = [snap("B", "2026-03-02T10:00:00", "auto"), snap("A", "2026-03-01T09:30:00", "manual", "First draft")];
  const otherList = [{ ...snap("Z", "2026-03-04T10:00:00", "manual", "Other"), node_ulid: OTHER }];
  let failRestore: unknown = null;
  const held = new Map<string, Promise<void>>();
  const hold = (name: string): (() => void) => {
    let release = () => undefined as void;
    held.set(name, new Promise<void>((r) => (release = r)));
    return () => {
      held.delete(name);
      release();
    };
  };
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      await held.get(name);
      switch (name) {
        case "read_document_cmd":
          return reply(file.body, file.hash);
        case "write_document_cmd": {
          const a = args.args as { body: string; expected_hash: string };
          if (a.expected_hash !== file.hash) throw { kind: "conflict", message: "changed", details: { expected: a.expected_hash, actual: file.hash } };
          file.body = a.body;
          file.hash = `h${++file.n}`;
          return file.hash;
        }
        case "list_snapshots_cmd":
          return args.ulid === OTHER ? otherList : list;
        case "create_snapshot_cmd":
          return snap("C", "2026-03-03T08:00:00", "manual", (args.label as string | null) ?? null);
        case "restore_snapshot_cmd":
          if (failRestore) throw failRestore;
          file.body = "The restored text.\n";
          file.hash = `h${++file.n}`;
          return file.hash;
        case "delete_snapshot_cmd":
          return null;
        case "diff_snapshots_cmd":
        case "compare_snapshot_to_current_cmd":
          return { ops: [{ op: "equal", text: "x" }] };
        default:
          throw `unexpected ${name}`;
      }
    },
    listen: () => () => undefined,
  });
  return { file, calls, hold, names: () => calls.map((c) => c.name), failRestoreWith: (e: unknown) => (failRestore = e) };
}

afterEach(async () => {
  await closeAll(); // sessions live in the module: each test opens its own
  setBridge(null);
  current.value = null;
  locale.value = "en";
});

describe("the snapshots of the open document", () => {
  it("saves the pending typing, restores, and puts the restored text into the editor", async () => {
    const n = nativeSide();
    await openDocument(ULID, "Scene.md");
    await loadSnapshots(ULID);
    const s = current.value!;
    s.queue.edit("Typed just now.\n");
    ask("restore", view.value.list![1]!);
    await confirmAsked();
    // The typing reached the file before the restore replaced it (it is the pre-rollback text).
    const names = n.names();
    expect(names.indexOf("write_document_cmd")).toBeGreaterThan(-1);
    expect(names.indexOf("write_document_cmd")).toBeLessThan(names.indexOf("restore_snapshot_cmd"));
    expect(n.calls.find((c) => c.name === "restore_snapshot_cmd")!.args).toEqual({ snapshotId: "A", ulid: ULID });
    expect(s.queue.body).toBe("The restored text.\n");
    expect(s.queue.dirty).toBe(false);
    expect(view.value.error).toBeNull();
    expect(view.value.notice).toContain("is back in the editor");
    expect(asking.value).toBeNull();
  });

  it("shows a refused restore where the writer acted and keeps their text", async () => {
    const n = nativeSide();
    await openDocument(ULID, "Scene.md");
    await loadSnapshots(ULID);
    n.failRestoreWith({ kind: "io", message: "pre-rollback snapshot failed: I/O error: disk full" });
    ask("restore", view.value.list![0]!);
    await confirmAsked();
    expect(view.value.error).toBe("pre-rollback snapshot failed: I/O error: disk full");
    expect(current.value!.queue.body).toBe("The grey harbour.\n");
    // A plain-string rejection is shown too.
    n.failRestoreWith("the project was closed");
    ask("restore", view.value.list![0]!);
    await confirmAsked();
    expect(view.value.error).toBe("the project was closed");
  });

  it("drops a restore asked for one document once the panel follows another", async () => {
    const n = nativeSide();
    await loadSnapshots(ULID);
    ask("restore", view.value.list![1]!);
    // The editor shows another document while the confirmation stands (the palette, the binder).
    await loadSnapshots("01ARZ3NDEKTSV4RRFFQ69G5FAW");
    expect(asking.value).toBeNull();
    await confirmAsked();
    expect(n.names()).not.toContain("restore_snapshot_cmd");
  });

  // Each action's reply comes after the panel moved on to another document (the binder, the
  // palette): the panel shows the other document's list, not a list or a dialog of this one.
  it.each([
    ["create_snapshot_cmd", () => takeSnapshot(ULID, "Late")],
    ["restore_snapshot_cmd", () => (ask("restore", view.value.list![1]!), confirmAsked())],
    ["delete_snapshot_cmd", () => (ask("delete", view.value.list![1]!), confirmAsked())],
    ["compare_snapshot_to_current_cmd", () => compareWithCurrent(ULID, view.value.list![1]!)],
    ["diff_snapshots_cmd", () => (togglePicked("A"), togglePicked("B"), comparePicked())],
  ] as const)("a late reply of %s leaves the next document's panel alone", async (command, act) => {
    const n = nativeSide();
    await loadSnapshots(ULID);
    const release = n.hold(command);
    const acting = act();
    await loadSnapshots(OTHER);
    release();
    await acting;
    expect(view.value.ulid).toBe(OTHER);
    expect(view.value.list?.map((s) => s.id)).toEqual(["Z"]);
    expect(view.value.notice).toBeNull();
    expect(view.value.busy).toBe(false);
    expect(comparison.value).toBeNull();
  });

  it("takes a snapshot of the saved text with a trimmed label, none when blank", async () => {
    const n = nativeSide();
    await openDocument(ULID, "Scene.md");
    current.value!.queue.edit("More words.\n");
    expect(await takeSnapshot(ULID, "  Before the rewrite ")).toBe(true);
    expect(await takeSnapshot(ULID, "   ")).toBe(true);
    const creates = n.calls.filter((c) => c.name === "create_snapshot_cmd").map((c) => c.args.label);
    expect(creates).toEqual(["Before the rewrite", null]);
    expect(n.file.body).toBe("More words.\n");
    expect(n.names().indexOf("write_document_cmd")).toBeLessThan(n.names().indexOf("create_snapshot_cmd"));
  });

  it("compares the two picked snapshots from the older to the newer", async () => {
    const n = nativeSide();
    await loadSnapshots(ULID);
    togglePicked("B");
    togglePicked("A");
    await comparePicked();
    expect(n.calls.find((c) => c.name === "diff_snapshots_cmd")!.args).toEqual({ snapshotIdA: "A", snapshotIdB: "B" });
    expect(comparison.value!.snapshot.id).toBe("A");
  });

  it.each([
    [snap("1", "2026-01-01T00:00:00", "manual", "First draft"), "en", "First draft"],
    [snap("2", "2026-01-01T00:00:00", "auto"), "en", "Automatic snapshot"],
    [snap("3", "2026-01-01T00:00:00", "manual", null), "es", "Instantánea"],
    [snap("4", "2026-01-01T00:00:00", "manual", ""), "en", "Snapshot"],
    [snap("5", "2026-01-01T00:00:00", "manual", "Before automatic merge (incoming)"), "es", "Antes de la fusión automática (texto entrante)"],
  ] as const)("%o reads as %s: %s", (s, loc, title) => {
    locale.value = loc;
    expect(snapshotTitle(s)).toBe(title);
  });

  it("names a pre-rollback snapshot by the version it was taken before, in the locale's date", () => {
    locale.value = "es";
    const s = snap("6", "2026-03-02T10:00:00", "pre-rollback", "Before rollback to 2026-03-01T09:30:00");
    expect(snapshotTitle(s)).toMatch(/^Antes de restaurar la versión del 1 mar 2026/);
  });
});
