import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { anchorInsertion, findAnchors, newCommentId, orphanChanges, passageText, removeAnchor } from "./comment-anchors";
import { markers } from "./markers";

const apply = (text: string, changes: { from: number; to?: number; insert?: string }[]) =>
  EditorState.create({ doc: text }).update({ changes }).state.doc.toString();

describe("comment anchors", () => {
  it("wraps the selection, blanks at its edges left outside, and quotes the passage", () => {
    const text = "The moon fell on a Tuesday.";
    const from = text.indexOf(" moon");
    const r = anchorInsertion(text, from, text.indexOf(" on") + 1, "C1");
    if ("refused" in r) throw new Error(r.refused);
    expect(apply(text, r.changes)).toBe("The <!--c:C1-->moon fell<!--/c:C1--> on a Tuesday.");
    expect(r.quote).toBe("moon fell");
  });

  it.each([
    ["an empty selection", "Some words.", 4, 4, "empty"],
    ["blanks only", "Some   words.", 4, 7, "empty"],
    ["an end inside a marker", "A <!--c:X-->b<!--/c:X--> c", 5, 20, "marker"],
  ])("refuses %s", (_n, text, from, to, why) => {
    expect(anchorInsertion(text, from, to, "Y")).toEqual({ refused: why });
  });

  it("finds anchors (nested markers left out of the passage) and ignores an unclosed one", () => {
    const text = "x <!--c:A-->one <!--wl:U|Ann-->two<!--/c:A--> <!--c:B-->lost";
    const found = findAnchors(text);
    expect(found.map((a) => a.id)).toEqual(["A"]);
    expect(passageText(text, found[0]!)).toBe("one two");
  });

  it("removing an anchor keeps its passage", () => {
    const text = "a <!--c:A-->b c<!--/c:A--> d";
    expect(apply(text, removeAnchor(text, "A"))).toBe("a b c d");
    expect(removeAnchor(text, "Z")).toEqual([]);
  });

  // The orphaned flag follows the text: gone when the anchor or its words go, back on undo.
  it.each([
    ["anchor intact", "a <!--c:A-->b<!--/c:A-->", false, []],
    ["passage deleted, markers kept", "a <!--c:A--><!--/c:A-->", false, [{ id: "A", orphaned: true }]],
    ["only blanks left", "a <!--c:A-->  <!--/c:A-->", false, [{ id: "A", orphaned: true }]],
    ["markers gone (an outside edit)", "a b", false, [{ id: "A", orphaned: true }]],
    ["closing marker gone", "a <!--c:A-->b", false, [{ id: "A", orphaned: true }]],
    ["already orphaned and still gone", "a b", true, []],
    ["orphaned and back again", "a <!--c:A-->b<!--/c:A-->", true, [{ id: "A", orphaned: false }]],
  ])("%s", (_n, text, was, want) => {
    expect(orphanChanges([{ id: "A", orphaned: was }], text)).toEqual(want);
  });

  it("judges only the first comment of a repeated id, as the store acts on it", () => {
    expect(orphanChanges([{ id: "A", orphaned: false }, { id: "A", orphaned: false }], "")).toEqual([{ id: "A", orphaned: true }]);
  });

  it("the editor's marker guard keeps both markers when the passage is deleted across them", () => {
    const text = "a <!--c:A-->bc<!--/c:A--> d";
    const s = EditorState.create({ doc: text, extensions: [markers] });
    const after = s.update({ changes: { from: 0, to: text.length } }).state.doc.toString();
    expect(after).toBe("<!--c:A--><!--/c:A-->");
    expect(orphanChanges([{ id: "A", orphaned: false }], after)).toEqual([{ id: "A", orphaned: true }]);
  });

  it("makes ULID-shaped ids that sort by time", () => {
    const zero = () => new Uint8Array(16);
    const a = newCommentId(1_700_000_000_000, zero);
    const b = newCommentId(1_700_000_000_001, zero);
    expect(a).toMatch(/^[0-9A-HJKMNP-TV-Z]{26}$/);
    expect(a < b).toBe(true);
    expect(newCommentId()).not.toBe(newCommentId());
  });
});

// Cutting a commented passage leaves its markers (the guard keeps them) and pasting brings a copy
// of them; copying and pasting doubles them. The comment stays on its words, and deleting it
// takes every marker of its id out of the text.
describe("a commented passage cut or copied and pasted", () => {
  const start = "One <!--c:A-->two<!--/c:A--> three. Four.";
  const passage = [start.indexOf("<!--c:A"), start.indexOf(" three")] as const;
  const clip = start.slice(...passage);
  const edit = (cut: boolean, at: (text: string) => number) => {
    let st = EditorState.create({ doc: start, extensions: [markers] });
    if (cut) st = st.update({ changes: { from: passage[0], to: passage[1] } }).state;
    return st.update({ changes: { from: at(st.doc.toString()), insert: clip } }).state.doc.toString();
  };
  it.each([
    ["cut, pasted after", true, (t: string) => t.length, "One  three. Four.two"],
    ["cut, pasted before", true, () => 0, "twoOne  three. Four."],
    ["copied, pasted after", false, (t: string) => t.length, "One two three. Four.two"],
  ])("%s", (_n, cut, at, afterDelete) => {
    const text = edit(cut, at);
    expect(orphanChanges([{ id: "A", orphaned: false }], text)).toEqual([]);
    const a = findAnchors(text).find((x) => x.id === "A")!;
    expect(passageText(text, a)).toBe("two");
    expect(apply(text, removeAnchor(text, "A"))).toBe(afterDelete);
  });
});

