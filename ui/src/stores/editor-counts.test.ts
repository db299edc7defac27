import { describe, expect, it } from "vitest";
import { countChars, countWords } from "./editor";

describe("the status bar's counts", () => {
  it.each([
    ["", 0],
    ["plain", 5],
    ["canción", 7],
    ["cafe\u0301", 5], // a combining accent is a code point of its own
    ["a😀b", 3], // a surrogate pair is one character
    ["\ud83d", 1], // a lone high surrogate still counts
    ["\ude00x", 2], // so does a lone low one
  ])("%j has %i characters", (text, n) => {
    expect(countChars(text)).toBe(n);
    expect(countChars(text)).toBe([...text].length);
  });

  it("counts each text afresh though the last one is remembered", () => {
    expect(countWords("one two three")).toBe(3);
    expect(countWords("one two three")).toBe(3);
    expect(countWords("one <!--c:ab-->two<!--/c:ab--> three four")).toBe(4);
    expect(countWords("one two three")).toBe(3);
  });
});
