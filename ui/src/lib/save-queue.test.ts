import { describe, expect, it } from "vitest";
import type { DocumentMeta } from "../commands";
import { Failure } from "../ipc";
import { SaveQueue, textOf, wellFormed, type ConflictInfo } from "./save-queue";
import { resolveConflict, mergeDraft, mergeMeta, needsDialog } from "./conflict";

const meta: DocumentMeta = {
  id: "01ARZ3NDEKTSV4RRFFQ69G5FAV", title: "One", synopsis: null, language: null, label: null, status: null,
  notes: null, keywords: [], target: null, deadline: null, extra: { pov: "Anna" },
};

// A fake file: writes check the expected hash like the store does; each resolves when released.
function harness(paints?: (() => void)[]) {
  const file = { body: "start", hash: "h0", n: 0 };
  const writes: { body: string; expected: string; meta: DocumentMeta; release: (fail?: unknown) => void }[] = [];
  const timers: (() => void)[] = [];
  const conflicts: ConflictInfo[] = [];
  const q = new SaveQueue(
    "start",
    meta,
    "h0",
    {
      write: (text, m, expected) =>
        new Promise<string>((ok, no) => {
          const body = textOf(text);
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
      ...(paints ? { afterPaint: (fn: () => void) => void paints.push(fn) } : {}),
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

  it("an echo of an earlier save of ours, arriving after a later one, is not an outside change", async () => {
    const h = harness();
    h.q.edit("one");
    const p = h.q.flush();
    h.q.edit("one two"); // typed while the first save runs: saved at once after it
    h.writes[0]!.release();
    await h.tick();
    h.writes[1]!.release();
    await p;
    expect(h.q.hash).toBe("h2");
    // The watcher reports the first write only now; re-reading the file for it would cost the
    // whole text for nothing.
    expect(h.q.isOutsideChange("h1")).toBe(false);
    expect(h.q.isOutsideChange("h2")).toBe(false);
    expect(h.q.isOutsideChange("outside")).toBe(true);
    // Once the file's text is taken from outside, our earlier writes are history.
    h.q.adopt("theirs", meta, "h9");
    expect(h.q.isOutsideChange("h1")).toBe(true);
    expect(h.q.isOutsideChange("h9")).toBe(false);
  });

  it("once a later write's echo has come, an earlier text put back from outside is an outside change", async () => {
    const h = harness();
    h.q.edit("one");
    const p = h.q.flush();
    h.q.edit("one two");
    h.writes[0]!.release();
    await h.tick();
    h.writes[1]!.release();
    await p;
    // Our writes' echoes come in the order of the writes: after the second's, no echo of the
    // first is still on its way, so the first text again is a program putting it back.
    expect(h.q.isOutsideChange("h1")).toBe(false);
    expect(h.q.isOutsideChange("h2")).toBe(false);
    expect(h.q.isOutsideChange("h1")).toBe(true);
    expect(h.q.isOutsideChange("h2")).toBe(false);
  });

  it("starts the save of what was typed during a save only after the next paint", async () => {
    const paints: (() => void)[] = [];
    const h = harness(paints);
    h.q.edit("one");
    const done = h.q.flush();
    h.q.edit("one two");
    h.writes[0]!.release();
    await h.tick();
    expect(h.writes.length).toBe(1); // the keystroke's frame comes first
    paints.shift()!();
    expect(h.writes.length).toBe(2);
    expect(h.writes[1]).toMatchObject({ body: "one two", expected: "h1" });
    h.writes[1]!.release();
    await h.tick();
    paints.shift()!();
    await done;
    expect(h.q.state.kind).toBe("saved");
    expect(h.file.body).toBe("one two");
  });

  it("a flush while the next save waits for its paint saves at once, once", async () => {
    const paints: (() => void)[] = [];
    const h = harness(paints);
    h.q.edit("one");
    void h.q.flush();
    h.q.edit("one two");
    h.writes[0]!.release();
    await h.tick();
    const closing = h.q.flush(); // closing the document cannot wait for a frame
    expect(h.writes.length).toBe(2);
    paints.shift()!(); // the deferred start finds the save in flight
    expect(h.writes.length).toBe(2);
    h.writes[1]!.release();
    await h.tick();
    paints.splice(0).forEach((f) => f());
    await closing;
    expect(h.file.body).toBe("one two");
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
  // The writer's metadata edits over the file's when the texts agree: base is the last read.
  it.each<[string, Partial<DocumentMeta>, Partial<DocumentMeta>, Partial<DocumentMeta> | null]>([
    ["the writer's field and the file's other field", { synopsis: "mine" }, { label: "blue" }, { synopsis: "mine", label: "blue" }],
    ["only the file changed", {}, { label: "blue" }, { synopsis: null, label: "blue" }],
    ["both to the same value", { label: "red" }, { label: "red" }, { label: "red" }],
    ["both changed one field differently", { label: "red" }, { label: "blue" }, null],
  ])("merges metadata: %s", (_name, mine, theirs, want) => {
    const base = { ...meta, synopsis: null, label: null };
    const got = mergeMeta(base, { ...base, ...mine }, { ...base, ...theirs });
    if (want === null) expect(got).toBeNull();
    else expect(got).toEqual({ ...base, ...want });
  });
});

// The editor hands the queue its document object on each keystroke; the text is made from it only
// when the queue saves (or something reads it), and the queue's guarantees hold as with strings.
class Doc {
  made = 0;
  constructor(readonly text: string) {}
  get length(): number {
    return this.text.length;
  }
  toString(): string {
    this.made++;
    return this.text;
  }
  eq(other: Doc): boolean {
    return other.text === this.text;
  }
}

describe("save queue holding the editor's document", () => {
  it("makes the text once, at the save, however many keystrokes came before", async () => {
    const h = harness();
    const docs = ["s", "st", "sta", "star", "start and more"].map((t) => new Doc(t));
    for (const d of docs) h.q.edit(d);
    expect(docs.reduce((n, d) => n + d.made, 0)).toBe(0);
    const p = h.q.flush();
    expect(h.writes[0]!.body).toBe("start and more");
    h.writes[0]!.release();
    await p;
    expect(docs.map((d) => d.made)).toEqual([0, 0, 0, 0, 1]);
    expect(h.q.savedBody).toBe("start and more"); // read again without making it again
    expect(h.q.body).toBe("start and more");
    expect(docs[4]!.made).toBe(1);
  });

  it.each<[string, boolean, Doc | string]>([
    ["a document equal to the saved text", false, new Doc("start")],
    ["a document of the same length, other words", true, new Doc("stars")],
    ["a longer document", true, new Doc("start!")],
    ["the saved text as a string", false, "start"],
  ])("%s: dirty is %s", (_name, dirty, text) => {
    const h = harness();
    h.q.edit(text);
    expect(h.q.dirty).toBe(dirty);
    expect(h.q.state.kind).toBe(dirty ? "dirty" : "saved");
  });

  it("reports each change of state, not each keystroke", async () => {
    const seen: string[] = [];
    const writes: (() => void)[] = [];
    const q = new SaveQueue(
      "a",
      meta,
      "h0",
      {
        write: () => new Promise<string>((ok) => writes.push(() => ok("h1"))),
        setTimer: () => 0,
        clearTimer: () => undefined,
      },
      (x) => seen.push(x.state.kind),
      () => undefined,
    );
    for (const t of ["ab", "abc", "abcd"]) q.edit(new Doc(t));
    expect(seen).toEqual(["dirty"]);
    const p = q.flush();
    q.edit(new Doc("abcde")); // typing on while the save is in flight
    q.edit(new Doc("abcdef"));
    expect(seen).toEqual(["dirty", "saving"]);
    writes[0]!();
    await Promise.resolve();
    await Promise.resolve();
    expect(writes.length).toBe(2); // the keystrokes made meanwhile go next, still "saving"
    expect(seen).toEqual(["dirty", "saving"]);
    writes[1]!();
    await p;
    expect(seen.at(-1)).toBe("saved");
    expect(q.savedBody).toBe("abcdef");
  });

  it("keeps the writer's last document when a save fails, and writes it on the retry", async () => {
    const h = harness();
    h.q.edit(new Doc("first"));
    const p = h.q.flush();
    h.q.edit(new Doc("first and second"));
    h.writes[0]!.release({ kind: "io", message: "disk full" });
    await p;
    expect(h.q.state).toEqual({ kind: "failed", message: "disk full" });
    expect(h.q.dirty).toBe(true);
    h.timers.at(-1)!();
    await h.tick();
    h.writes[1]!.release();
    await h.tick();
    expect(h.file.body).toBe("first and second");
    expect(h.q.dirty).toBe(false);
  });
});

describe("a text with half a character", () => {
  const cases: [string, string][] = [
    ["plain 🌙 text", "plain 🌙 text"],
    ["a\uD800b", "a\uFFFDb"],
    ["a\uDC00", "a\uFFFD"],
    ["\uDC00\uD800", "\uFFFD\uFFFD"],
    ["🌙\uD83C", "🌙\uFFFD"],
  ];
  it.each(cases)("is saved as UTF-8 can hold it (%j)", (text, saved) => {
    expect(wellFormed(text)).toBe(saved);
  });
  it("is mended the same where the string methods are missing", () => {
    const proto = String.prototype as { isWellFormed?: unknown; toWellFormed?: unknown };
    const kept = [proto.isWellFormed, proto.toWellFormed];
    proto.isWellFormed = undefined;
    proto.toWellFormed = undefined;
    try {
      for (const [text, saved] of cases) expect(wellFormed(text)).toBe(saved);
    } finally {
      [proto.isWellFormed, proto.toWellFormed] = kept;
    }
  });
  it("is written mended and the queue counts it saved", async () => {
    const h = harness();
    h.q.edit("moon \uD83C");
    void h.q.flush();
    expect(h.writes[0]!.body).toBe("moon \uFFFD");
    h.writes[0]!.release();
    await h.tick();
    expect(h.q.state.kind).toBe("saved");
    expect(h.q.dirty).toBe(false);
  });
});
