import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { contentWidth, focusRange, sentenceAt } from "./writing";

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
