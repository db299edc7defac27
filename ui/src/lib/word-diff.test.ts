import { describe, expect, it } from "vitest";
import type { TextOp } from "../commands";
import { asShown, bodyOnly, bodyStart, changeCounts, coalesce, sides, withContext, type Piece } from "./word-diff";

const eq = (text: string): TextOp => ({ op: "equal", text });
const ins = (text: string): TextOp => ({ op: "insert", text });
const del = (text: string): TextOp => ({ op: "delete", text });
const join = (ops: { text: string }[]) => ops.map((o) => o.text).join("");
const oldOf = (ops: TextOp[]) => join(ops.filter((o) => o.op !== "insert"));
const newOf = (ops: TextOp[]) => join(ops.filter((o) => o.op !== "delete"));

describe("the front matter", () => {
  it.each([
    ["---\nid: a\n---\n\nBody", 15],
    ["---\r\nid: a\r\n---\r\n\r\nBody", 19],
    ["---\n---\nBody", 8],
    ["---\nid: a\n---", 13],
    ["Body only", 0],
    ["--- a rule, not front matter\n", 0],
    ["---\nnever closed\n", 0],
  ])("%j has its body at %i", (text, at) => {
    expect(bodyStart(text)).toBe(at);
  });

  it("is left out of both sides, also where its length differs, and the bodies stay whole", () => {
    // Old front matter rev 1, new rev 12 (one character longer); the bodies differ in one word.
    const ops: TextOp[] = [
      eq("---\n"), eq("id: "), eq("x\n"), eq("rev: "), del("1\n"), ins("12\n"), eq("---\n"), eq("\n"),
      eq("The "), del("grey "), ins("blue "), eq("harbour.\n"),
    ];
    const body = bodyOnly(ops);
    expect(oldOf(body)).toBe("The grey harbour.\n");
    expect(newOf(body)).toBe("The blue harbour.\n");
    // A body-only snapshot against a whole document: the document's front matter is dropped.
    const mixed: TextOp[] = [ins("---\n"), ins("id: x\n"), ins("---\n"), ins("\n"), eq("Hello "), eq("world")];
    expect(bodyOnly(mixed)).toEqual([eq("Hello "), eq("world")]);
  });
});

describe("reading a diff", () => {
  it("joins runs of one kind and counts the words added and removed", () => {
    const ops = [eq("a "), eq("b "), del("c "), del("d "), ins("e "), eq("\n"), ins("— ")];
    // The white space both sides of the replacement end in stays unchanged text.
    expect(coalesce(ops)).toEqual([
      { kind: "equal", text: "a b " },
      { kind: "delete", text: "c d" },
      { kind: "insert", text: "e" },
      { kind: "equal", text: " \n" },
      { kind: "insert", text: "— " },
    ]);
    expect(coalesce([eq("The "), del("fog.\n"), ins("sun.\n")])).toEqual([
      { kind: "equal", text: "The " },
      { kind: "delete", text: "fog." },
      { kind: "insert", text: "sun." },
      { kind: "equal", text: "\n" },
    ]);
    expect(coalesce([del(" "), ins(" ")]).map((p) => p.kind)).toEqual(["delete", "insert"]);
    expect(changeCounts(ops)).toEqual({ added: 1, removed: 2 });
  });

  // The markers the editor keeps in the text (a comment's anchor, a link, an alignment) are no
  // words: putting one around words, or taking it away, changes no word.
  it.each([
    ["a comment anchored on two words", [eq("The "), del("quick "), del("fox "), ins("<!--c:k1-->quick "), ins("fox<!--/c:k1--> "), eq("ran.")], 0, 0],
    ["a comment removed", [eq("The "), del("<!--c:k1-->fox<!--/c:k1--> "), ins("fox "), eq("ran.")], 0, 0],
    ["a paragraph aligned", [del("Chapter\r\n"), ins("<!--align:center-->Chapter\r\n")], 0, 0],
    ["a link made on a name", [eq("Ask "), del("Anna "), ins("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna-->Anna "), eq("now.")], 0, 0],
    ["a word changed inside an anchor", [del("<!--c:k1-->fox<!--/c:k1--> "), ins("<!--c:k1-->wolf<!--/c:k1--> ")], 1, 1],
    ["a word added beside a new anchor", [del("fox "), ins("<!--c:k1-->grey "), ins("fox<!--/c:k1--> ")], 1, 0],
    ["a word repeated", [eq("the "), ins("the "), eq("end")], 1, 0],
  ] as const)("counts the words of %s", (_, ops, added, removed) => {
    expect(changeCounts([...ops])).toEqual({ added, removed });
  });

  // The comparison reads as the editor shows the text: the markers stay out of both sides, also
  // where the diff cut one apart, and a change to a marker alone leaves no change to see.
  it.each([
    ["a comment anchored on two words", [eq("The "), del("quick "), del("fox "), ins("<!--c:k1-->quick "), ins("fox<!--/c:k1--> "), eq("ran.")], "The quick fox ran.", "The quick fox ran.", [], 0, 0],
    ["a word changed inside an anchor", [del("<!--c:k1-->fox<!--/c:k1--> "), ins("<!--c:k1-->wolf<!--/c:k1--> ")], "fox ", "wolf ", ["delete", "insert"], 1, 1],
    ["an anchor's id cut apart", [eq("<!--c:"), del("k1"), ins("k2"), eq("-->fox"), eq("<!--/c:"), del("k1"), ins("k2"), eq("--> ran.")], "fox ran.", "fox ran.", [], 0, 0],
    ["a paragraph aligned", [del("Chapter\r\n"), ins("<!--align:center-->Chapter\r\n")], "Chapter\r\n", "Chapter\r\n", [], 0, 0],
    ["a link made on a name", [eq("Ask "), del("Anna "), ins("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna-->Anna "), eq("now.")], "Ask Anna now.", "Ask Anna now.", [], 0, 0],
    ["a word added beside a new anchor", [del("fox "), ins("<!--c:k1-->grey "), ins("fox<!--/c:k1--> ")], "fox ", "grey fox ", ["delete", "insert"], 1, 0],
    ["a comment written as text", [eq("a <!-- note --> b")], "a <!-- note --> b", "a <!-- note --> b", [], 0, 0],
    ["a link on a two-word name led elsewhere", [del("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna "), ins("<!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Anna "), eq("Smith-->Anna "), eq("waits.")], "Anna waits.", "Anna waits.", [], 0, 0],
  ] as const)("shows %s as the editor does", (_, ops, before, after, changed, added, removed) => {
    const shown = asShown([...ops]);
    expect(oldOf(shown)).toBe(before);
    expect(newOf(shown)).toBe(after);
    expect(coalesce(shown).filter((p) => p.kind !== "equal").map((p) => p.kind)).toEqual(changed);
    expect(changeCounts(shown)).toEqual({ added, removed });
  });

  it("shortens long unchanged stretches around the changes, at word boundaries", () => {
    const long = "word ".repeat(200);
    const pieces: Piece[] = [
      { kind: "equal", text: long },
      { kind: "insert", text: "new " },
      { kind: "equal", text: long },
      { kind: "delete", text: "old " },
      { kind: "equal", text: long },
    ];
    const short = withContext(pieces, 50);
    expect(short.map((p) => p.kind)).toEqual(["gap", "equal", "insert", "equal", "gap", "equal", "delete", "equal", "gap"]);
    for (const p of short.filter((x) => x.kind === "equal")) {
      expect(p.text.length).toBeLessThanOrEqual(60);
      expect(p.text.startsWith("word")).toBe(true);
    }
    // Nothing is lost: the gaps hold what they hide.
    expect(join(short)).toBe(join(pieces));
    // Without a change the whole text is shown.
    expect(withContext([{ kind: "equal", text: long }], 50)).toEqual([{ kind: "equal", text: long }]);
  });

  // Text without spaces (Chinese, Japanese) has no word boundaries to cut at: the stretch is cut
  // where the context ends, never inside a character written as two UTF-16 units.
  it.each([
    ["ideographs", "字".repeat(600)],
    ["characters outside the BMP", "😀".repeat(300)],
  ])("shortens unchanged %s without spaces too", (_, long) => {
    const pieces: Piece[] = [
      { kind: "equal", text: long },
      { kind: "insert", text: "新" },
      { kind: "equal", text: long },
    ];
    const short = withContext(pieces, 50);
    expect(short.map((p) => p.kind)).toEqual(["gap", "equal", "insert", "equal", "gap"]);
    for (const p of short) {
      if (p.kind === "equal") expect(p.text.length).toBeLessThanOrEqual(60);
      expect(p.text).not.toMatch(/^[\uDC00-\uDFFF]|[\uD800-\uDBFF]$/);
    }
    expect(join(short)).toBe(join(pieces));
  });

  it("splits into the text before and the text after", () => {
    const ops = [eq("The "), del("grey "), ins("blue "), eq("sea.")];
    const { before, after } = sides(coalesce(ops));
    expect(join(before)).toBe("The grey sea.");
    expect(join(after)).toBe("The blue sea.");
  });
});
