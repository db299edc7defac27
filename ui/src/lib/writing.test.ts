import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { contentWidth, focusRange, reloadChange, sentenceAt } from "./writing";

describe("the sentence in focus", () => {
  const line = "She ran. “Stop!” he cried? Nobody did… The end";
  it.each([
    [0, "She ran."],
    [8, "She ran."],
    [10, "“Stop!”"],
    [20, "he cried?"],
    [30, "Nobody did…"],
    [line.length, "The end"],
  ])("at %i is %s", (at, sentence) => {
    const [a, z] = sentenceAt(line, at);
    expect(line.slice(a, z)).toBe(sentence);
  });
  it("a marker with a full stop inside does not end a sentence", () => {
    const text = "One <!--c:a.b--> two. Three";
    const [a, z] = sentenceAt(text, 5);
    expect(text.slice(a, z)).toBe("One <!--c:a.b--> two.");
  });
});

describe("the paragraph in focus", () => {
  const doc = "First line\nstill first.\n\nSecond.\n\n";
  const at = (pos: number) =>
    EditorState.create({ doc, selection: EditorSelection.cursor(pos) });
  it.each([
    [3, "First line\nstill first."],
    [15, "First line\nstill first."],
    [26, "Second."],
  ])("at %i", (pos, text) => {
    const s = at(pos);
    const [a, z] = focusRange(s, "paragraph");
    expect(s.doc.sliceString(a, z)).toBe(text);
  });
  it("a blank line is a paragraph of its own", () => {
    const s = at(24);
    expect(focusRange(s, "paragraph")).toEqual([24, 24]);
  });
});

describe("a distraction-free width typed", () => {
  it.each([
    ["720", 720],
    [" 2000 ", 2000],
    ["320", 320],
    ["4000", 4000],
    ["700.4", 700],
    ["319", null],
    ["4001", null],
    ["0", null],
    ["-680", null],
    ["", null],
    ["abc", null],
    ["NaN", null],
    ["1e9", null],
  ] as const)("%j is %s", (text, width) => {
    expect(contentWidth(text)).toBe(width);
  });
});

// A text reloaded from the file (an outside edit, a restore) replaces only what changed: the
// caret stays at the words it stood by, wherever the edit was.
describe("the caret through a reload", () => {
  const mine = "The grey harbour.\n\nAnna waits by the |boats.\n";
  it.each([
    ["a paragraph added above", "A new opening.\n\nThe grey harbour.\n\nAnna waits by the |boats.\n"],
    ["a word taken out above", "The harbour.\n\nAnna waits by the |boats.\n"],
    ["a line added below", "The grey harbour.\n\nAnna waits by the |boats.\nThe end.\n"],
    ["the words before it changed", "The grey harbour.\n\nAnna sat by the |boats.\n"],
    ["a line break written as CR LF", "The grey harbour.\r\n\r\nAnna waits by the |boats.\r\n"],
    ["its word replaced", "The grey harbour.\n\nAnna waits by the |ships.\n"],
    ["nothing", mine],
  ])("%s", (_, theirs) => {
    const at = mine.indexOf("|");
    const state = EditorState.create({ doc: mine.replace("|", ""), selection: EditorSelection.cursor(at) });
    const next = state.update({ changes: reloadChange(state.doc.toString(), theirs.replace("|", "")) }).state;
    expect(next.doc.toString()).toBe(theirs.replace("|", "").replace(/\r\n/g, "\n"));
    const want = theirs.replace(/\r\n/g, "\n").indexOf("|");
    expect(next.selection.main.head).toBe(want);
  });

  it.each([
    ["an emoji changed for another", "a 😀 b", "a 😃 b"],
    ["an emoji added before one", "x😀", "x😃😀"],
    ["one taken out after another", "😀😃!", "😀!"],
  ])("never cuts a character written as two units: %s", (_, old, text) => {
    const c = reloadChange(old, text);
    expect(old.slice(0, c.from) + c.insert + old.slice(c.to)).toBe(text);
    for (const at of [c.from, c.to]) expect(old.charCodeAt(at)).not.toSatisfy((u: number) => u >= 0xdc00 && u <= 0xdfff);
  });
});
