import { describe, expect, it } from "vitest";
import { nfcMap, toEditorRange } from "./spelling";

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
