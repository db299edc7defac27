import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markers } from "./markers";
import { nextAfter, replaceAll, replaceOne, type Outcome } from "./find-replace";

// The outcome applied the way the editor applies it: one transaction, the markers' guard on.
function applied(body: string, o: Outcome): string {
  if (o.kind !== "changes") return body;
  const s = EditorState.create({ doc: body, extensions: [markers] });
  return s.update({ changes: o.changes }).state.doc.toString();
}

describe("replacing in the document", () => {
  it.each([
    ["every match, whatever its case", "Cat, cat and CAT.", "cat", "dog", "dog, dog and dog.", 0],
    ["around the markers, never inside", "The cat<!--c:cat1-->cat<!--/c:cat1--> <!--wl:cat|Cat--> cat<!--align:center-->", "cat", "dog",
      "The dog<!--c:cat1-->dog<!--/c:cat1--> <!--wl:cat|Cat--> dog<!--align:center-->", 4],
    ["a match across a marker's edge", "ab<!--wl:x-->cd", "b<!--w", "Z", "ab<!--wl:x-->cd", 1],
    ["with nothing", "a b a", "a", "", " b ", 0],
    ["a capital sigma inside a word as at its end", "ΟΣΟΣ ΠΟΣΟ", "ος", "x", "xx ΠxΟ", 0],
    ["a dotted capital I, and accents by case", "İSTANBUL, Édith édith", "édith", "E", "İSTANBUL, E E", 0],
  ])("%s", (_name, body, needle, insert, want, skipped) => {
    const o = replaceAll(body, needle, insert);
    expect(applied(body, o)).toBe(want);
    expect(o.kind === "wouldBreak" ? -1 : o.skipped).toBe(skipped);
  });

  it("refuses a replacement that would make, break or change a marker", () => {
    expect(replaceAll("x note -->", "x", "<!--c:1").kind).toBe("wouldBreak");
    expect(replaceAll("a <!--wl:b--> a", "a", "<!--c:2-->").kind).toBe("wouldBreak");
    expect(replaceAll("a <!--wl:b--> a", "a", "<!-- a plain comment -->").kind).toBe("changes");
  });

  it("says when there is nothing to replace", () => {
    expect(replaceAll("abc", "x", "y")).toEqual({ kind: "none", skipped: 0 });
    expect(replaceAll("abc", "", "y")).toEqual({ kind: "none", skipped: 0 });
    expect(replaceAll("<!--wl:x-->", "x", "y")).toEqual({ kind: "none", skipped: 1 });
  });

  it("replaces one match only while the text there is still the one found", () => {
    const body = "The cat sat. The Cat ran.";
    const o = replaceOne(body, "cat", "dog", { from: 17, to: 20 });
    expect(applied(body, o)).toBe("The cat sat. The dog ran.");
    expect(replaceOne("The cow sat.", "cat", "dog", { from: 4, to: 7 })).toEqual({ kind: "none", skipped: 0 });
    expect(replaceOne("The cats", "cat", "dog", { from: 4, to: 8 })).toEqual({ kind: "none", skipped: 0 });
    expect(replaceOne("<!--wl:cat-->", "cat", "dog", { from: 7, to: 10 })).toEqual({ kind: "none", skipped: 1 });
  });

  it("goes on at the first match after the replaced text, else from the start", () => {
    const matches = [{ from: 0 }, { from: 10 }, { from: 20 }];
    expect(nextAfter(matches, 10, 3)).toBe(2);
    expect(nextAfter(matches, 20, 3)).toBe(0);
    expect(nextAfter(matches, 0, 0)).toBe(0);
  });
});
