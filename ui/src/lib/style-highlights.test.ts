import { describe, expect, it } from "vitest";
import { Decoration } from "@codemirror/view";
import type { HighlightFlags, PosToken, RhymeKeys, RhymeToken, Upos } from "../commands";
import { noHighlights, type HighlightKey } from "../stores/highlights";
import { highlightLang, markDecorations, ParagraphCache, styleMarks, tokenize, type Facts, type PlacedFacts } from "./style-highlights";

describe("a paragraph split into sentences and tokens", () => {
  it.each([
    ["He ran. She didn’t stop!", [["He", "ran", "."], ["She", "didn't", "stop", "!"]]],
    ["“Go,” she said. Then—nothing…", [["“", "Go", ",", "”", "she", "said", "."], ["Then", "—", "nothing", "…"]]],
    ["Mr. Hale came. ¿Vienes? Sí.", [["Mr", ".", "Hale", "came", "."], ["¿", "Vienes", "?"], ["Sí", "."]]],
    ["A **bold** <!--c:01J-->word<!--/c:01J--> here", [["A", "bold", "word", "here"]]],
    ["# Chapter one", [["Chapter", "one"]]],
    ["", []],
  ])("%j", (text, expected) => {
    const sentences = tokenize(text);
    expect(sentences.map((s) => s.map((t) => t.text))).toEqual(expected);
    for (const t of sentences.flat()) expect(text.slice(t.from, t.to).replace(/’/g, "'")).toBe(t.text);
  });
});

describe("the language asked for", () => {
  it.each([
    [["es-MX", "en"], "es"],
    [[null, "EN_gb"], "en"],
    [[undefined, "", "es"], "es"],
    [[null, null], ""],
  ] as const)("%j → %s", (codes, lang) => expect(highlightLang(...codes)).toBe(lang));
});

// A stand-in native side: rhyme keys from a table, tags from a table, every request recorded.
function backend(rhymes: Record<string, string>, tags: Record<string, Upos> = {}) {
  const sent = { rhyme: [] as string[][], pos: [] as string[][][] };
  let failNext = false;
  return {
    sent,
    fail: () => void (failNext = true),
    rhymeKeys: async (tokens: RhymeToken[]): Promise<RhymeKeys[]> => {
      sent.rhyme.push(tokens.map((t) => t.word));
      if (failNext) throw ((failNext = false), new Error("pool gone"));
      return tokens.map((t) => ({ consonant: rhymes[t.word.toLowerCase()] ?? null, assonant: null }));
    },
    tagSentences: async (lang: string, sentences: string[][]): Promise<PosToken[][]> => {
      sent.pos.push(sentences);
      return sentences.map((s) => s.map((word) => pos(lang, word, tags[word] ?? null)));
    },
  };
}

// The native marks, short of their exception lists.
function pos(lang: string, word: string, upos: Upos | null): PosToken {
  const w = word.toLowerCase();
  const [adverb, gerund] = lang === "es" ? [/.{2,}mente$/, /.(ando|iendo|yendo)$/] : [/..ly$/, /..ing$/];
  return { word, upos, is_adverb_heuristic: adverb.test(w), is_gerund: gerund.test(w) && w !== "nothing" };
}

describe("the paragraph cache", () => {
  it("sends each new paragraph once, in one batch per kind, and never an unchanged one again", async () => {
    const b = backend({ day: "EY1", way: "EY1" });
    const cache = new ParagraphCache(b);
    const first = await cache.facts("en", ["A long day.", "The way home.", "A long day."], { rhyme: true, pos: true });
    expect(b.sent.rhyme).toEqual([["A", "long", "day", "The", "way", "home"]]);
    expect(b.sent.pos).toEqual([[["A", "long", "day", "."], ["The", "way", "home", "."]]]);
    expect(first[2]!.rhyme).toEqual(first[0]!.rhyme);
    expect(first[1]!.rhyme!.map((k) => k.consonant)).toEqual([null, "EY1", null]);

    // The writer typed in the second paragraph only.
    await cache.facts("en", ["A long day.", "The way home!"], { rhyme: true, pos: true });
    expect(b.sent.rhyme.slice(1)).toEqual([["The", "way", "home"]]);
    expect(b.sent.pos.slice(1)).toEqual([[["The", "way", "home", "!"]]]);

    // Another language is another paragraph; a kind not needed is not asked.
    await cache.facts("es", ["A long day."], { rhyme: false, pos: true });
    expect(b.sent.rhyme).toHaveLength(2);
    expect(b.sent.pos).toHaveLength(3);
  });

  it("asks again after a failed request, after forget, and drops the least recently used past its limit", async () => {
    const b = backend({});
    const cache = new ParagraphCache(b, 2);
    b.fail();
    expect((await cache.facts("en", ["One."], { rhyme: true, pos: false }))[0]!.rhyme).toBeNull();
    await cache.facts("en", ["One."], { rhyme: true, pos: false });
    expect(b.sent.rhyme).toEqual([["One"], ["One"]]);
    cache.forget("rhyme", "es");
    await cache.facts("en", ["One."], { rhyme: true, pos: false });
    expect(b.sent.rhyme).toHaveLength(2);
    cache.forget("rhyme", "en");
    await cache.facts("en", ["One."], { rhyme: true, pos: false });
    expect(b.sent.rhyme).toHaveLength(3);

    await cache.facts("en", ["Two.", "Three."], { rhyme: true, pos: false });
    expect(cache.size).toBe(2);
    await cache.facts("en", ["One.", "Three."], { rhyme: true, pos: false });
    expect(b.sent.rhyme.slice(-1)).toEqual([["One"]]);
  });

  it("sends no empty paragraph", async () => {
    const b = backend({});
    const cache = new ParagraphCache(b);
    const [f] = await cache.facts("en", ["<!--align:center-->"], { rhyme: true, pos: true });
    expect(f).toEqual({ sentences: [], rhyme: [], pos: [] });
    expect(b.sent).toEqual({ rhyme: [], pos: [] });
  });
});

// Facts for paragraphs the way the cache gives them, placed one after another in a document.
async function place(texts: string[], lang: string, rhymes: Record<string, string> = {}, tags: Record<string, Upos> = {}): Promise<PlacedFacts[]> {
  const facts: Facts[] = await new ParagraphCache(backend(rhymes, tags)).facts(lang, texts, { rhyme: true, pos: true });
  let from = 0;
  return texts.map((text, i) => {
    const placed = { from, text, facts: facts[i]! };
    from += text.length + 1;
    return placed;
  });
}

function on(...keys: HighlightKey[]): HighlightFlags {
  const f = noHighlights();
  for (const k of keys) f[k] = true;
  return f;
}

async function marked(key: HighlightKey, texts: string[], lang = "en", rhymes: Record<string, string> = {}, tags: Record<string, Upos> = {}) {
  const paras = await place(texts, lang, rhymes, tags);
  const doc = texts.join("\n");
  return styleMarks(paras, on(key), lang).map((m) => doc.slice(m.from, m.to) + (m.group === undefined ? "" : `#${m.group}`));
}

const TAGS: Record<string, Upos> = {
  The: "DET", the: "DET", old: "ADJ", dog: "NOUN", cat: "NOUN", slept: "VERB", ran: "VERB", quietly: "ADV", very: "ADV",
  so: "ADV", really: "ADV", red: "ADJ", barn: "NOUN", fox: "NOUN", hid: "VERB", She: "PRON", He: "PRON", ".": "PUNCT", ",": "PUNCT",
  Walking: "VERB", home: "NOUN", she: "PRON", sang: "VERB",
  hermosa: "ADJ", casa: "NOUN", roja: "ADJ", gran: "ADJ", ciudad: "NOUN", Llegó: "VERB", cantando: "VERB", bailando: "VERB",
  Management: "NOUN", review: "NOUN", board: "NOUN", approval: "NOUN", process: "NOUN", budget: "NOUN", allocation: "NOUN",
  timeline: "NOUN", of: "ADP", and: "CCONJ", for: "ADP",
};

describe("the marks each highlight draws", () => {
  it.each([
    ["repetition", ["The harbour was cold. The harbour was grey, and the the gulls cried."], "en", ["harbour", "harbour"]],
    ["repetition", ["Harbour lights.", "The harbour slept."], "en", ["Harbour", "harbour"]],
    ["repetition", ["La casa era una casa vieja."], "es", ["casa", "casa"]],
    ["rhyme", ["The cat sat on the mat by the door, then ran to the floor."], "en", ["cat#0", "mat#0", "door#1", "floor#1"]],
    ["rhyme", ["The cat sat.", "A mat lay."], "en", []],
    ["rhyme", ["The cat and the cat."], "en", []],
    ["adjective", ["The old dog slept."], "en", ["old"]],
    ["adverb", ["The dog slept quietly, very quietly."], "en", ["quietly", "quietly"]],
    ["gerund", ["She sang walking home, nothing."], "en", ["walking"]],
    ["structureSkeleton", ["The old dog slept. The red fox hid.", "She ran."], "en", ["The old dog slept", "The red fox hid"]],
    ["structureOpenings", ["She ran. She hid. She slept. He ran."], "en", ["She", "She", "She"]],
    ["structureOpenings", ["The old dog slept. The old cat ran."], "en", ["The old", "The old"]],
    ["structureLength", ["One two three four. One two three. One two three four five. One two three four. Go."], "en",
      ["One two three four.", "One two three.", "One two three four five.", "One two three four."]],
    ["structureLength", ["One two three four. One two three. One two three four five nine ten. One two three."], "en", []],
    ["structureAdverbPileup", ["The dog ran so very quietly.", "The dog ran quietly."], "en", ["so", "very", "quietly"]],
    ["structureNominal", ["Management review of the budget allocation and board approval process for the timeline."], "en",
      ["Management review of the budget allocation and board approval process for the timeline"]],
    ["structureGerundFreq", ["Llegó cantando y bailando. Llegó cantando."], "es", ["cantando", "bailando"]],
    ["structureAdjPosition", ["La hermosa casa roja. La gran ciudad."], "es", ["hermosa casa"]],
    ["structureIngOpener", ["Walking home, she sang. Walking."], "en", ["Walking home", "Walking"]],
    ["structureIngOpener", ["Walking home, she sang."], "es", []],
    ["multipleSpaces", ["Two  spaces, one space, three   here.  ", "  indented"], "en", ["  ", "   "]],
  ] as const)("%s over %j (%s)", async (key, texts, lang, expected) => {
    const rhymes = { cat: "AE1 T", mat: "AE1 T", door: "AO1 R", floor: "AO1 R" };
    expect(await marked(key, [...texts], lang, rhymes, TAGS)).toEqual(expected);
  });

  it("draws no mark from a tag the model did not give", async () => {
    expect(await marked("adjective", ["The old dog slept."], "en", {}, {})).toEqual([]);
    expect(await marked("structureSkeleton", ["The old dog slept. The red fox hid."], "en", {}, {})).toEqual([]);
    // The adverb and gerund marks need no model.
    expect(await marked("adverb", ["She ran quietly."], "en", {}, {})).toEqual(["quietly"]);
  });
});

describe("marks as decorations", () => {
  it("gives each mark its class, its rhyme set and its title, in document order", async () => {
    const text = "The cat sat on the mat, quietly.";
    const paras = await place([text], "en", { cat: "AE1 T", mat: "AE1 T" }, TAGS);
    const set = markDecorations(styleMarks(paras, on("rhyme", "adverb"), "en"), (k) => `title of ${k}`);
    const seen: [string, Decoration][] = [];
    set.between(0, text.length, (from, to, d) => {
      seen.push([text.slice(from, to), d]);
    });
    const mark = (cls: string, title: string) => Decoration.mark({ class: cls, attributes: { title } });
    const want: [string, Decoration][] = [
      ["cat", mark("cm-hl cm-hl-rhyme cm-hl-g0", "title of rhyme")],
      ["mat", mark("cm-hl cm-hl-rhyme cm-hl-g0", "title of rhyme")],
      ["quietly", mark("cm-hl cm-hl-adverb", "title of adverb")],
    ];
    expect(seen.map(([word]) => word)).toEqual(want.map(([word]) => word));
    // eq compares the class and the attributes.
    seen.forEach(([word, d], i) => expect(d.eq(want[i][1]), word).toBe(true));
  });

  it("draws nothing with every highlight off", async () => {
    const paras = await place(["The cat sat on the mat quietly."], "en", { cat: "AE1 T", mat: "AE1 T" }, TAGS);
    expect(markDecorations(styleMarks(paras, noHighlights(), "en"), String).size).toBe(0);
  });
});
