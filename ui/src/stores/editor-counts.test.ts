import { Text } from "@codemirror/state";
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

  it.each([
    ["one <!--c:01ARZ3NDEKTSV4RRFFQ69G5FAV-->two<!--/c:01ARZ3NDEKTSV4RRFFQ69G5FAV--> three", 13],
    ["<!--align:center-->Anna waits.", 11],
    ["a <!--wl:Mara-->b", 3],
    ["a <!-- never closed", 19], // no marker: the writer's own text
    ["a --> b", 7],
  ])("%j has %i characters, the hidden markers left out", (text, n) => {
    expect(countChars(text)).toBe(n);
  });

  it("counts each text afresh though the last one is remembered", () => {
    expect(countWords("one two three")).toBe(3);
    expect(countWords("one two three")).toBe(3);
    expect(countWords("one <!--c:ab-->two<!--/c:ab--> three four")).toBe(4);
    expect(countWords("one two three")).toBe(3);
  });

  // The editor's document, counted part by part, against its whole string. 400 lines make a
  // tree of several levels; the markers stand inside one part or across two.
  const line = (i: number) => (i % 3 === 1 ? "" : `word${i} canción 😀 it’s well-known x${i}`);
  const lines = Array.from({ length: 400 }, (_, i) => line(i));
  it.each([
    ["plain prose", lines],
    ["a marker inside a line", lines.map((l, i) => (i === 200 ? `one <!--c:ab-->two<!--/c:ab--> ${l}` : l))],
    ["a comment over many lines", lines.map((l, i) => (i === 10 ? `${l} <!--wl:note` : i === 300 ? `end--> ${l}` : l))],
    ["an unclosed comment", lines.map((l, i) => (i === 390 ? `${l} <!--c:x never closed` : l))],
    ["a closing mark alone", lines.map((l, i) => (i === 5 ? `--> ${l}` : l))],
  ])("counts %s as its string counts, through edits", (_name, text) => {
    let doc = Text.of(text);
    const check = () => {
      const s = doc.toString();
      expect(countWords(doc)).toBe(countWords(s));
      expect(countChars(doc)).toBe(countChars(s));
      expect(countChars(doc)).toBe([...s.replace(/<!--[\s\S]*?-->/g, "")].length);
    };
    check();
    for (const [from, insert] of [[0, "new "], [doc.length, " tail"], [5000, "<!--c:zz--> mid"], [7000, "<!--"], [7001, "-->"], [3000, "\n\nsplit 😀"]] as const) {
      doc = doc.replace(Math.min(from, doc.length), Math.min(from, doc.length), Text.of(insert.split("\n")));
      check();
    }
    doc = doc.replace(100, 9000, Text.of(["cut"]));
    check();
  });
});
