import { afterEach, describe, expect, it } from "vitest";
import { locale } from "../i18n";
import { liveWords, type Base } from "../stores/wordTarget";
import type { Session } from "../stores/editor";
import { percentText, targetLine } from "./word-target";

const nb = (s: string) => s.replace(/[\u00a0\u202f]/g, " ");

afterEach(() => {
  locale.value = "en";
});

describe("the status bar's word target", () => {
  const today = new Date(2027, 0, 10, 15, 30);
  it.each([
    ["en", 12_345, 80_000, null, "12,345 / 80,000 words · 15%"],
    ["es", 12_345, 80_000, null, "12.345 / 80.000 palabras · 15 %"],
    ["en", 500, 1_000, "2027-01-20", "500 / 1,000 words · 50% · 10 days left"],
    ["es", 500, 1_000, "2027-01-11", "500 / 1000 palabras · 50 % · queda 1 día"],
    ["en", 10, 100, "2027-01-10", "10 / 100 words · 10% · due today"],
    ["es", 10, 100, "2027-01-07", "10 / 100 palabras · 10 % · 3 días de retraso"],
    ["en", 10, 100, "2027-01-09", "10 / 100 words · 10% · 1 day overdue"],
    // Not yet there is not 100 %; past the target the share goes on.
    ["en", 79_999, 80_000, null, "79,999 / 80,000 words · 99%"],
    ["en", 82_400, 80_000, null, "82,400 / 80,000 words · 103%"],
    ["en", 10, 100, "next spring", "10 / 100 words · 10%"],
  ] as const)("%s: %i of %i by %s reads %s", (lang, words, target, deadline, want) => {
    locale.value = lang;
    expect(nb(targetLine(words, target, deadline, today)!.text)).toBe(want);
  });

  it("shows nothing without a target, and the bar stops full", () => {
    expect(targetLine(100, null, "2027-02-01", today)).toBeNull();
    expect(targetLine(100, 0, null, today)).toBeNull();
    expect(targetLine(150, 100, null, today)!.share).toBe(1);
    expect(targetLine(25, 100, null, today)!.share).toBe(0.25);
  });

  it("names the words a day the deadline asks in its title", () => {
    locale.value = "es";
    expect(nb(targetLine(500, 1_000, "2027-01-20", today)!.title)).toBe("El manuscrito hacia el objetivo del 20 de enero de 2027: 50 palabras al día");
    locale.value = "en";
    expect(targetLine(500, 1_000, null, today)!.title).toBe("Manuscript toward the word target");
  });

  it("formats the share in the locale's percent form", () => {
    expect(nb(percentText(1, 3, "es"))).toBe("33 %");
    expect(percentText(2, 3, "en")).toBe("66%");
  });
});

describe("the manuscript's words as the writer types", () => {
  const session = (ulid: string, saved: string, body: string) =>
    ({ ulid, path: `${ulid}.md`, startWords: 0, queue: { body, savedBody: saved } }) as unknown as Session;
  const all = () => true;

  it("adds the shown document's typing to the files' count, measured from its saved text then", () => {
    const base: Base = { words: 1_000, refs: new Map([["D1", 3]]) };
    // Counted with "one two three" saved; "four" typed and saved since, "five" typed.
    expect(liveWords(base, session("D1", "one two three four", "one two three four five"), all)).toBe(1_002);
    expect(liveWords(base, null, all)).toBe(1_000);
  });

  it("takes a document opened after the count from its saved text as it stands, once", () => {
    const base: Base = { words: 1_000, refs: new Map() };
    expect(liveWords(base, session("D2", "a b", "a b c"), all)).toBe(1_001);
    // Its save, before the files are counted again, keeps the figure.
    expect(liveWords(base, session("D2", "a b c", "a b c"), all)).toBe(1_001);
  });

  it("leaves out a document outside the manuscript and never goes below nothing", () => {
    const base: Base = { words: 5, refs: new Map([["B1", 50]]) };
    expect(liveWords(base, session("B1", "x", "x y z"), (u) => u !== "B1")).toBe(5);
    expect(liveWords(base, session("B1", "x", ""), all)).toBe(0);
  });
});
