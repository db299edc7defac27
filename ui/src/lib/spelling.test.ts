import { describe, expect, it } from "vitest";
import { ChangeSet, EditorState } from "@codemirror/state";
import { Decoration } from "@codemirror/view";
import { checkLanguage, markAfterTyping, markAtSelection, nfcMap, toEditorRange, underline } from "./spelling";

describe("positions of the native check mapped to the editor's", () => {
  it.each([
    // text, the misspelling in code points of the NFC text, the UTF-16 range in the text
    ["Hello wrold", { start: 6, end: 11, word: "wrold" }, [6, 11]],
    ["nai\u0308ve wrold", { start: 6, end: 11, word: "wrold" }, [7, 12]],
    ["a nai\u0308ve", { start: 2, end: 7, word: "na\u00efve" }, [2, 8]],
    ["\u{1F600} wrold", { start: 2, end: 7, word: "wrold" }, [3, 8]],
    ["\u{1D400}x wrold", { start: 0, end: 2, word: "\u{1D400}x" }, [0, 3]],
  ])("%j", (text, m, range) => {
    const map = nfcMap(text);
    expect(map.nfc).toBe(text.normalize("NFC"));
    expect(toEditorRange(map, m)).toEqual(range);
  });
  it("refuses a range beyond the text", () => {
    expect(toEditorRange(nfcMap("ab"), { start: 1, end: 5, word: "x" })).toBeNull();
  });
});

describe("underlines while the writer types", () => {
  // "wrold is" with "wrold" underlined; each case types `insert` at `at`.
  const marked = (text: string, from: number, to: number) => ({ doc: text, marks: Decoration.set([underline.range(from, to)]) });
  const after = (at: number, insert: string) => {
    const { doc, marks } = marked("wrold is", 0, 5);
    const changes = ChangeSet.of({ from: at, insert }, doc.length);
    const out: [number, number][] = [];
    markAfterTyping(marks, changes).between(0, doc.length + insert.length, (a, z) => void out.push([a, z]));
    return out;
  };
  it.each([
    ["letters at the word's end stay inside its mark", 5, "d", [[0, 6]]],
    ["letters inside the word too", 2, "x", [[0, 6]]],
    ["a space at its end leaves the mark where the word ended", 5, " ", [[0, 5]]],
    ["a comma and more typed at once too", 5, ", and", [[0, 5]]],
    ["a space inside it cuts the mark there", 3, " ", [[0, 3]]],
    ["typing elsewhere only moves it", 0, "A ", [[2, 7]]],
    ["typing after the space leaves it alone", 6, "x", [[0, 5]]],
  ] as [string, number, string, [number, number][]][])("%s", (_name, at, insert, expected) => {
    expect(after(at, insert)).toEqual(expected);
  });
});

describe("the language a document is checked in", () => {
  it.each([
    // the document's, the project's, the interface's → checked in
    [null, "es", "en", "es"],
    ["", "es", "en", "es"],
    ["  ", "es_ES", "en", "es_ES"],
    ["fr", "es", "en", "fr"],
    [undefined, undefined, "es", "es"],
    [null, "", "en", "en"],
  ])("document %j, project %j, interface %j → %j", (doc, project, ui, expected) => {
    expect(checkLanguage(doc, project, ui)).toBe(expected);
  });
});

describe("the word the context-menu key opens the menu of", () => {
  // "The hosue stood": the mark on "hosue" (4–9).
  const marks = Decoration.set([underline.range(4, 9)]);
  it.each([
    ["the caret inside the word", 6, 6, [4, 9]],
    ["the caret at its start", 4, 4, [4, 9]],
    ["the caret just after it", 9, 9, [4, 9]],
    ["the word selected", 4, 9, [4, 9]],
    ["a part of it selected", 5, 7, [4, 9]],
    ["a selection running past it", 3, 9, null],
    ["the caret off it", 1, 1, null],
  ] as const)("%s", (_, anchor, head, want) => {
    const state = EditorState.create({ doc: "The hosue stood", selection: { anchor, head } });
    expect(markAtSelection(state, marks)).toEqual(want);
  });
});
