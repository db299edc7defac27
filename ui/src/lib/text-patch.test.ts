import { Text } from "@codemirror/state";
import { afterEach, describe, expect, it } from "vitest";

import { BASE_GONE, callWithText, PATCH_MIN, setBridge, type TextEntry } from "../ipc";
import { wellFormed } from "./save-queue";
import { middle, sharedEnds, type PatchText } from "./text-patch";

// A small deterministic generator, so that a failure names its seed.
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const pieces = ["a", "word ", "\n", "\n\n", "é", "—", "😀", "“q”", "line\n", "\uD83D", "\uDE00"];

function edit(doc: Text, rnd: () => number): Text {
  const from = Math.floor(rnd() * (doc.length + 1));
  const to = Math.min(doc.length, from + Math.floor(rnd() * 40));
  let insert = "";
  for (let n = Math.floor(rnd() * 4); n > 0; n--) insert += pieces[Math.floor(rnd() * pieces.length)];
  return doc.replace(from, to, Text.of(insert.split("\n")));
}

function manuscript(lines: number): Text {
  const out: string[] = [];
  for (let i = 0; i < lines; i++) out.push(i % 7 === 0 ? "" : `Line ${i} of the keeper's “night” — 😀 and more words.`);
  return Text.of(out);
}

// What the native side makes of a change: the base's first `head` and last `tail` units around
// the stretch, the stretch mended as the save mends it.
function rebuilt(base: string, b: PatchText, ends: { head: number; tail: number }): string {
  return base.slice(0, ends.head) + wellFormed(middle(b, ends)) + base.slice(base.length - ends.tail);
}

describe("the ends two versions of a text share", () => {
  it("are really shared and leave a whole stretch between, for edits anywhere in a long document", () => {
    for (let seed = 1; seed <= 15; seed++) {
      const rnd = random(seed);
      let a = manuscript(1500);
      for (let round = 0; round < 20; round++) {
        let b = a;
        for (let n = 1 + Math.floor(rnd() * 3); n > 0; n--) b = edit(b, rnd);
        const ends = sharedEnds(a, b);
        const as = a.toString();
        const bs = b.toString();
        expect(ends.head + ends.tail, `seed ${seed}`).toBeLessThanOrEqual(Math.min(as.length, bs.length));
        expect(as.slice(0, ends.head), `seed ${seed}`).toBe(bs.slice(0, ends.head));
        expect(as.slice(as.length - ends.tail), `seed ${seed}`).toBe(bs.slice(bs.length - ends.tail));
        expect(wellFormed(rebuilt(as, b, ends)), `seed ${seed}`).toBe(wellFormed(bs));
        a = b;
      }
    }
  });

  it("cover all but the edit when one keystroke changed a long document", () => {
    const a = manuscript(5000);
    const at = Math.floor(a.length / 2);
    const b = a.replace(at, at, Text.of(["z"]));
    expect(sharedEnds(a, b)).toEqual({ head: at, tail: a.length - at });
    expect(middle(b, sharedEnds(a, b))).toBe("z");
  });

  it.each<[string, PatchText, PatchText, { head: number; tail: number }]>([
    ["equal strings", "abc", "abc", { head: 3, tail: 0 }],
    ["a string grown at its end", "abc", "abcd", { head: 3, tail: 0 }],
    ["a string shrunk in its middle", "abXcd", "abcd", { head: 2, tail: 2 }],
    ["a pair replaced by another", "a😀b", "a😁b", { head: 1, tail: 1 }],
    ["an insert after a pair's first half", "x😀y", "x\uD83Dzz\uDE00y", { head: 1, tail: 1 }],
    ["a string and a document", "abc", Text.of(["abc"]), { head: 0, tail: 0 }],
    ["empty", "", "", { head: 0, tail: 0 }],
  ])("%s", (_name, a, b, ends) => {
    expect(sharedEnds(a, b)).toEqual(ends);
  });
});

// The native side as the bridge sees it: texts kept by id, changes made whole from them.
function nativeSide() {
  const kept = new Map<string, string>();
  const bodies: string[] = [];
  const entries: TextEntry[] = [];
  let failNext: unknown = null;
  setBridge({
    invoke: (_name, args, texts) => {
      const a = (args as { args: { body: string | null } }).args;
      const entry = texts?.[0];
      if (entry) entries.push(entry);
      if (entry?.base !== undefined && !kept.has(entry.base)) return Promise.reject(BASE_GONE);
      const body =
        entry?.base !== undefined
          ? kept.get(entry.base)!.slice(0, entry.head) + entry.insert + kept.get(entry.base)!.slice(kept.get(entry.base)!.length - entry.tail!)
          : (a.body as string);
      if (entry) {
        expect(body.length).toBe(entry.length);
        kept.set(entry.keep, body);
      }
      if (failNext !== null) {
        const f = failNext;
        failNext = null;
        return Promise.reject(f);
      }
      bodies.push(body);
      return Promise.resolve(`h${bodies.length}`);
    },
    listen: () => () => undefined,
  });
  return {
    kept,
    bodies,
    entries,
    failOnce: (f: unknown) => (failNext = f),
  };
}

const save = (slot: string, text: PatchText) =>
  callWithText("write_document_cmd", { args: { path: "a.md", meta: {} as never, body: "", expected_hash: "h" } }, ["args", "body"], slot, text, wellFormed);

describe("a document's saves", () => {
  afterEach(() => setBridge(null));

  it("send the whole text once, then only what changed, and the native side holds the page's text", async () => {
    const native = nativeSide();
    const rnd = random(7);
    let doc = manuscript(2000);
    for (let n = 0; n < 30; n++) {
      await save("typed", doc);
      expect(native.bodies[native.bodies.length - 1]).toBe(wellFormed(doc.toString()));
      doc = edit(doc, rnd);
    }
    expect(native.entries[0].base).toBeUndefined();
    // Each change sends at most the branch of the document's tree the edit went through.
    expect(native.entries.slice(1).filter((s) => s.base === undefined || (s.insert ?? "").length > 2000)).toEqual([]);
  });

  it("send whole again when the kept text is gone, after a failure, and for short texts", async () => {
    const native = nativeSide();
    const doc = manuscript(2000);
    const next = doc.replace(10, 10, Text.of(["x"]));
    await save("doc1", doc);
    native.kept.clear();
    await save("doc1", next);
    expect(native.entries.map((s) => s.base === undefined)).toEqual([true, false, true]);
    expect(native.bodies[1]).toBe(next.toString());

    native.failOnce({ kind: "conflict", message: "Document was modified externally since last read" });
    await expect(save("doc1", doc)).rejects.toMatchObject({ kind: "conflict" });
    await save("doc1", doc);
    expect(native.entries[native.entries.length - 1].base).toBeUndefined();

    const short = "x".repeat(PATCH_MIN - 2);
    await save("doc1", short);
    await save("doc1", short + "y");
    expect(native.entries.length).toBe(5);
    expect(native.bodies.slice(-2)).toEqual([short, short + "y"]);
  });

  it("keep each document's text apart", async () => {
    const native = nativeSide();
    const one = manuscript(1500);
    const two = manuscript(1600);
    await save("one", one);
    await save("two", two);
    await save("one", one.replace(0, 0, Text.of(["A"])));
    await save("two", two.replace(0, 0, Text.of(["B"])));
    expect(native.bodies.slice(2)).toEqual(["A" + one.toString(), "B" + two.toString()]);
  });
});
