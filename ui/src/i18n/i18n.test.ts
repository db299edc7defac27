import { describe, expect, it } from "vitest";
import { catalogs, format, LOCALES } from "./index";

describe("translations", () => {
  const keys = (l: (typeof LOCALES)[number]) => Object.keys(catalogs[l]).sort();
  it.each(LOCALES)("%s has exactly the key set of every other language", (l) => {
    for (const other of LOCALES) {
      const missing = keys(other).filter((k) => !(k in catalogs[l]));
      expect(missing, `missing in ${l}`).toEqual([]);
    }
  });
  it.each(LOCALES)("%s has no empty text and keeps each placeholder of English", (l) => {
    for (const [k, v] of Object.entries(catalogs[l])) {
      expect(v.trim(), k).not.toBe("");
      const want = (catalogs.en as Record<string, string>)[k]!.match(/\{\w+\}/g)?.sort() ?? [];
      expect(v.match(/\{\w+\}/g)?.sort() ?? [], `${l}:${k}`).toEqual(want);
    }
  });
  it("fills placeholders, leaves unknown ones and picks the plural form", () => {
    expect(format("{a} and {b}", { a: "x" })).toBe("x and {b}");
    expect(format("{n} word|{n} words", { n: 1 })).toBe("1 word");
    expect(format("{n} word|{n} words", { n: 2 })).toBe("2 words");
  });
});
