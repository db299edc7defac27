import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { packLang } from "../views/Thesaurus";
import { hasEntries, lookUp, matchCase, replacementRange, selectionTarget, thesaurusFailure, thesaurusReply, thesaurusTarget, wordAt } from "./thesaurus";

afterEach(() => setBridge(null));

describe("the word at the cursor", () => {
  it.each([
    ["The house stood.", 6, "house"],
    ["The house stood.", 4, "house"], // at its start
    ["The house stood.", 9, "house"], // at its end
    ["Don't go", 2, "Don't"],
    ["a well-known man", 5, "well-known"],
    ["¿Qué pasó?", 2, "Qué"],
    ["canción", 7, "canción"],
    ["word -- dash", 6, null],
    ["  ", 1, null],
    ["'quoted'", 0, null],
    ["'quoted'", 1, "quoted"],
  ] as const)("%j at %i", (text, pos, word) => {
    expect(wordAt(text, pos)?.word ?? null).toBe(word);
  });

  it("answers the range to replace", () => {
    expect(wordAt("The house stood.", 6)).toEqual({ from: 4, to: 9, word: "house" });
  });
});

describe("a synonym put in place", () => {
  it.each([
    ["happy", "glad", "glad"],
    ["Happy", "glad", "Glad"],
    ["HAPPY", "glad", "GLAD"],
    ["Á", "bueno", "Bueno"],
    ["rápido", "veloz", "veloz"],
  ] as const)("%s → %s reads %s", (original, synonym, text) => {
    expect(matchCase(original, synonym)).toBe(text);
  });

  it.each([
    ["es-ES", "en", "es"],
    ["en", "es", "en"],
    ["fr", "es", "es"],
    [null, "en", "en"],
  ] as const)("a document in %s with the interface in %s looks up in %s", (doc, ui, lang) => {
    expect(packLang(doc, ui)).toBe(lang);
  });

  it.each([
    [null, "en", "es", "es"],
    ["", "en", "es-MX", "es"],
    ["en", "es", "es", "en"],
    [null, "es", "fr", "es"],
  ] as const)("a document in %j with the interface in %s, of a project in %s, looks up in %s", (doc, ui, projectLang, lang) => {
    expect(packLang(doc, ui, projectLang)).toBe(lang);
  });
});

describe("the text a synonym replaces", () => {
  it.each([
    ["a selection with blanks around the word", "the house stood", 3, 10, "house", "house"],
    ["a selection ending on a comment's closing marker", "the house<!--/c:01J--> stood", 4, 22, "house", "house"],
    ["a selection starting on a comment's marker", "the <!--c:01J-->house stood", 4, 21, "house", "house"],
    ["two words across a line's end", "ice\ncream", 0, 9, "ice cream", "ice\ncream"],
  ])("%s", (_, doc, from, to, word, text) => {
    const t = selectionTarget(doc, from, to)!;
    expect(t.word).toBe(word);
    expect(doc.slice(t.from, t.to)).toBe(text);
  });
  it("a selection of blanks and markers only is no word", () => {
    expect(selectionTarget("a  <!--c:x--> b", 1, 13)).toBeNull();
  });

  // The document when the word was looked up, the second "sad" at 7–10 in it.
  const before = "so sad sad day";
  it.each([
    ["nothing changed", before, { from: 7, to: 10 }],
    ["text typed after the word", "so sad sad, sad day", { from: 7, to: 10 }],
    ["text typed before the word", "Oh, so sad sad day", { from: 11, to: 14 }],
    ["text deleted before the word", "sad sad day", { from: 4, to: 7 }],
    ["the word itself changed", "so sad glad day", null],
    ["letters typed onto the word", "so sad sadly day", null],
    ["another document", "Something else entirely", null],
  ] as const)("%s", (_, now, range) => {
    expect(replacementRange(before, now, { from: 7, to: 10 }, "sad")).toEqual(range);
  });
});

describe("a lookup", () => {
  it("shows only the newest answer and keeps the range", async () => {
    const pending: ((v: unknown) => void)[] = [];
    setBridge({ invoke: (_n, args) => new Promise((resolve) => pending.push(() => resolve({ word: args!.word, lemma_hint_available: false, senses: [{ synonyms: [String(args!.word) + "!"], antonyms: [] }] }))), listen: () => () => {} });
    const first = lookUp("old", "en", { from: 0, to: 3 });
    const second = lookUp("new", "en", { from: 4, to: 7 });
    pending[1]!(undefined);
    await second;
    pending[0]!(undefined);
    await first;
    expect(thesaurusReply.value?.word).toBe("new");
    expect(thesaurusTarget.value).toEqual({ from: 4, to: 7 });
    expect(hasEntries(thesaurusReply.value)).toBe(true);
  });

  it("finds a word written with a capital outside ASCII, at a sentence's start", async () => {
    // As the database compares: ASCII letters in either case, any other letter exactly.
    const known = new Map([["éxito", ["triunfo"]], ["happy", ["glad"]]]);
    setBridge({
      invoke: async (_n, args) => {
        const w = String(args!.word);
        const hit = [...known].find(([k]) => k === w || k === w.replace(/[A-Z]/g, (c) => c.toLowerCase()));
        return { word: hit?.[0] ?? w, lemma_hint_available: false, senses: hit ? [{ synonyms: hit[1], antonyms: [] }] : [] };
      },
      listen: () => () => {},
    });
    await lookUp("Éxito", "es", { from: 0, to: 5 });
    expect(thesaurusReply.value?.senses[0]?.synonyms).toEqual(["triunfo"]);
    await lookUp("Happy", "en");
    expect(thesaurusReply.value?.word).toBe("happy");
    await lookUp("Nada", "es");
    expect(hasEntries(thesaurusReply.value)).toBe(false);
  });

  it("shows a failure and no entries", async () => {
    setBridge({ invoke: async () => Promise.reject({ kind: "engine", message: "SQLite error: disk I/O error" }), listen: () => () => {} });
    await lookUp("house", "en");
    expect(thesaurusFailure.value).toBe("SQLite error: disk I/O error");
    expect(thesaurusReply.value).toBeNull();
    expect(hasEntries({ word: "x", lemma_hint_available: true, senses: [{ synonyms: [], antonyms: [] }] })).toBe(false);
  });
});
