import { describe, expect, it } from "vitest";
import { grammarLanguage, grammarRanges, utf16Index } from "./grammar";

describe("grammar ranges", () => {
  it("turns code points into UTF-16 indices past characters outside the BMP", () => {
    const text = "😀 and the the end";
    expect(utf16Index(text, 0)).toBe(0);
    expect(utf16Index(text, 1)).toBe(2);
    expect(utf16Index(text, 99)).toBe(text.length);
    expect(grammarRanges(text, [{ start: 6, end: 13, original: "the the", suggestion: "the" }])).toEqual([
      { from: 7, to: 14, suggestion: "the" },
    ]);
  });
  it("drops issues whose text has changed since the check", () => {
    expect(grammarRanges("the cat", [{ start: 0, end: 7, original: "the the", suggestion: "the" }])).toEqual([]);
    expect(grammarRanges("x", [{ start: 0, end: 0, original: "", suggestion: "" }])).toEqual([]);
  });
  it("asks for a regional English", () => {
    expect(grammarLanguage("en", "es")).toBe("en-US");
    expect(grammarLanguage(null, "es")).toBe("es");
    expect(grammarLanguage("de-DE", "en")).toBe("de-DE");
  });
});
