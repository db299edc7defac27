import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { packLang } from "../views/Thesaurus";
import { hasEntries, lookUp, matchCase, thesaurusFailure, thesaurusReply, thesaurusTarget, wordAt } from "./thesaurus";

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

  it("shows a failure and no entries", async () => {
    setBridge({ invoke: async () => Promise.reject({ kind: "engine", message: "SQLite error: disk I/O error" }), listen: () => () => {} });
    await lookUp("house", "en");
    expect(thesaurusFailure.value).toBe("SQLite error: disk I/O error");
    expect(thesaurusReply.value).toBeNull();
    expect(hasEntries({ word: "x", lemma_hint_available: true, senses: [{ synonyms: [], antonyms: [] }] })).toBe(false);
  });
});
