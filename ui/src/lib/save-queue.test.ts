import { describe, expect, it } from "vitest";
import type { DocumentMeta } from "../commands";
import { Failure } from "../ipc";
import { SaveQueue, type ConflictInfo } from "./save-queue";
import { resolveConflict, mergeDraft, needsDialog } from "./conflict";

const meta: DocumentMeta = {
  id: "01ARZ3NDEKTSV4RRFFQ69G5FAV", title: "One", synopsis: null, language: null, label: null, status: null,
  notes: null, keywords: [], target: null, deadline: null, extra: { pov: "Anna" },
};

// A fake file: writes check the expected hash like the store does; each resolves when released.
function harness() {
  const file = { body: "start", hash: "h0", n: 0 };
  const writes: { body: string; expected: string; meta: DocumentMeta; release: (fail?: unknown) => void }[] = [];
  const timers: (() => void)[] = [];
  const conflicts: ConflictInfo[] = [];
  const q = new SaveQueue(
    "start",
    meta,
    "h0",
    {
      write: (body, m, expected) =>
        new Promise<string>((ok, no) => {
          writes.push({
            body, expected, meta: m,
            release: (fail) => {
              if (fail) return no(fail);
              if (expected !== "" && expected !== file.hash) return no({ kind: "conflict", message: "Document was modified externally since last read", details: { expected, actual: file.hash } });
              file.body = body;
              file.hash = `h${++file.n}`;
              ok(file.hash);
            },
          });
        }),
      setTimer: (fn) => timers.push(fn),
      clearTimer: () => undefined,
    },
    () => undefined,
    (_q, c) => conflicts.push(c),
  );
  const tick = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return { q, file, writes, timers, conflicts, tick };
}

describe("save queue", () => {
  it("keeps one write in flight, queues the next with the hash the first answered", async () => {
    const h = harness();
    h.q.edit("one");
    const first = h.q.flush();
    h.q.edit("one two");
    void h.q.flush();
    expect(h.writes.length).toBe(1);
    expect(h.writes[0]).toMatchObject({ body: "one", expected: "h0" });
    expect(h.writes[0]!.meta.extra).toEqual({ pov: "Anna" }); // the whole front matter goes along
    expect(h.q.state.kind).toBe("saving");
    h.writes[0]!.release();
    await h.tick();
    expect(h.writes.length).toBe(2);
    expect(h.writes[1]).toMatchObject({ body: "one two", expected: "h1" });
    h.writes[1]!.release();
    await first; // resolves once nothing is left to save
    expect(h.q.hash).toBe("h2");
    expect(h.q.dirty).toBe(false);
    expect(h.q.state.kind).toBe("saved");
    expect(h.file.body).toBe("one two");
  });

  it("own echo is not an outside change; another hash is", async () => {
    const h = harness();
    h.q.edit("x");
    const p = h.q.flush();
    h.writes[0]!.release();
    await p;
    expect(h.q.isOutsideChange("h1")).toBe(false);
    expect(h.q.isOutsideChange("other")).toBe(true);
  });

  it("retries a failed save and keeps the text meanwhile", async () => {
    const h = harness();
    h.q.edit("words");
    const p = h.q.flush();
    h.writes[0]!.release({ kind: "io", message: "disk full" });
    await p;
    expect(h.q.state).toEqual({ kind: "failed", message: "disk full" });
    expect(h.q.body).toBe("words");
    h.timers.at(-1)!(); // the retry
    await h.tick();
    expect(h.writes.length).toBe(2);
    h.writes[1]!.release();
    await h.tick();
    expect(h.q.state.kind).toBe("saved");
    expect(h.file.body).toBe("words");
  });

  it("stops at a conflict with the writer's text and writes nothing until a choice", async () => {
    const h = harness();
    h.file.body = "outside";
    h.file.hash = "hx";
    h.q.edit("mine");
    const p = h.q.flush();
    h.writes[0]!.release();
    await p;
    expect(h.q.state.kind).toBe("conflict");
    expect(h.conflicts[0]!.mine).toBe("mine");
    expect(h.conflicts[0]!.failure).toBeInstanceOf(Failure);
    h.q.edit("mine more"); // typing goes on, nothing is written meanwhile
    h.timers.forEach((f) => f());
    await h.tick();
    expect(h.writes.length).toBe(1);
    const done = h.q.resolve("mine more", "hx");
    h.writes[1]!.release();
    await done;
    expect(h.file.body).toBe("mine more");
    expect(h.q.state.kind).toBe("saved");
  });
});

describe("conflict choices", () => {
  const texts = { mine: "my words", theirs: "file words", theirsHash: "hx", merged: null };
  it.each([
    ["mine", "my words", true, "file words"],
    ["theirs", "file words", false, "my words"],
    ["merge", mergeDraft(texts), true, "my words"],
  ] as const)("%s keeps the other text recoverable", (choice, body, write, discarded) => {
    expect(resolveConflict(texts, choice)).toEqual({ body, write, discarded });
  });
  it("offers the reply's merge when there is one, both texts otherwise", () => {
    expect(mergeDraft({ ...texts, merged: "M" })).toBe("M");
    expect(mergeDraft(texts)).toContain("my words");
    expect(mergeDraft(texts)).toContain("file words");
    expect(resolveConflict(texts, "merge", "edited").body).toBe("edited");
  });
  it("asks only when the writer's text is not the file's", () => {
    expect(needsDialog(texts)).toBe(true);
    expect(needsDialog({ ...texts, theirs: "my words" })).toBe(false);
  });
});
