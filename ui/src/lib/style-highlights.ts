// The editor's style highlights (the Tools menu's repeated words, accidental rhymes, parts of
// speech and sentence-structure checks). A paragraph is split into sentences and tokens here; the
// native side answers rhyme keys (`rhyme_keys_batch`) and part-of-speech tags (`pos_tag_batch`)
// for them, and each paragraph's answers are kept, so a paragraph unchanged since its last answer
// is never sent again. The checks then run over the visible paragraphs and give marks, which
// become CodeMirror decorations. Offsets are UTF-16 indices, as the editor counts.
import { Decoration, type DecorationSet } from "@codemirror/view";
import type { HighlightFlags, PosToken, RhymeKeys, RhymeToken, Upos } from "../commands";
import type { HighlightKey } from "../stores/highlights";

export interface Token {
  from: number; // within the paragraph
  to: number;
  text: string; // as sent to the native side (curly apostrophes made straight)
  word: boolean; // a word, not a punctuation mark
}
export type Sentence = Token[];

// The store's markers and any other HTML comment are no text of the writer's.
const COMMENT = /<!--[\s\S]*?-->/g;
const TOKEN = /[\p{L}\p{N}][\p{L}\p{M}\p{N}]*(?:['’-][\p{L}\p{M}\p{N}]+)*|[.!?…]+|[,;:()[\]"“”‘’«»¿¡—–]/gu;
const END = /^[.!?…]+$/;
const CLOSING = new Set(['"', "”", "’", "»", ")", "]"]);
// A full stop after these is no sentence end.
const ABBREVIATIONS = new Set(["mr", "mrs", "ms", "dr", "st", "prof", "vs", "etc", "sr", "sra", "srta", "dra", "ud", "uds", "lic"]);

export function tokenize(paragraph: string): Sentence[] {
  const text = paragraph.replace(COMMENT, (m) => " ".repeat(m.length));
  const sentences: Sentence[] = [];
  let current: Token[] = [];
  let ended = false;
  for (const m of text.matchAll(TOKEN)) {
    const raw = m[0];
    const word = /^[\p{L}\p{N}]/u.test(raw);
    if (ended && !CLOSING.has(raw)) {
      sentences.push(current);
      current = [];
      ended = false;
    }
    const prev = current[current.length - 1];
    current.push({ from: m.index!, to: m.index! + raw.length, text: raw.replace(/’/g, "'"), word });
    if (END.test(raw) && !(raw === "." && prev?.word && ABBREVIATIONS.has(prev.text.toLowerCase()))) ended = true;
  }
  if (current.length) sentences.push(current);
  return sentences;
}

// The native side's answers for one paragraph: rhyme keys per word token in reading order, tags
// per sentence and token; null when not asked for or not answered.
export interface Facts {
  sentences: Sentence[];
  rhyme: RhymeKeys[] | null;
  pos: PosToken[][] | null;
}

export interface Backend {
  rhymeKeys(tokens: RhymeToken[]): Promise<RhymeKeys[]>;
  tagSentences(lang: string, sentences: string[][]): Promise<PosToken[][]>;
}

interface Entry {
  lang: string;
  sentences: Sentence[];
  rhyme?: Promise<RhymeKeys[] | null>;
  pos?: Promise<PosToken[][] | null>;
}

const words = (sentences: Sentence[]) => sentences.flat().filter((t) => t.word);

// Paragraph text → its tokens and answers, per language; the least recently used are dropped
// past `limit`. A failed request leaves nothing behind, so the next pause asks again.
export class ParagraphCache {
  private entries = new Map<string, Entry>();
  constructor(
    private readonly backend: Backend,
    private readonly limit = 3000,
  ) {}

  get size(): number {
    return this.entries.size;
  }

  // Drops one kind of answer (a pack installed or removed changes them), for one language or all.
  forget(kind: "rhyme" | "pos", lang?: string): void {
    for (const e of this.entries.values()) if (lang === undefined || e.lang === lang) delete e[kind];
  }

  private entry(lang: string, text: string): Entry {
    const key = `${lang}\n${text}`;
    let e = this.entries.get(key);
    if (e) this.entries.delete(key);
    else e = { lang, sentences: tokenize(text) };
    this.entries.set(key, e);
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    return e;
  }

  async facts(lang: string, texts: string[], need: { rhyme: boolean; pos: boolean }): Promise<Facts[]> {
    const entries = texts.map((t) => this.entry(lang, t));
    const unique = [...new Set(entries)];
    if (need.rhyme) this.askRhymes(lang, unique.filter((e) => !e.rhyme));
    if (need.pos) this.askTags(lang, unique.filter((e) => !e.pos));
    return Promise.all(
      entries.map(async (e) => ({
        sentences: e.sentences,
        rhyme: need.rhyme ? ((await e.rhyme) ?? null) : null,
        pos: need.pos ? ((await e.pos) ?? null) : null,
      })),
    );
  }

  private askRhymes(lang: string, todo: Entry[]): void {
    const asked = todo.filter((e) => words(e.sentences).length > 0);
    for (const e of todo) if (!asked.includes(e)) e.rhyme = Promise.resolve([]);
    if (!asked.length) return;
    const tokens = asked.flatMap((e) => words(e.sentences).map((w) => ({ word: w.text, lang })));
    const batch = this.backend.rhymeKeys(tokens).then((keys) => (keys.length === tokens.length ? keys : Promise.reject(new Error("short reply"))));
    let at = 0;
    for (const e of asked) {
      const from = at;
      at += words(e.sentences).length;
      const to = at;
      const mine: Promise<RhymeKeys[] | null> = batch.then(
        (keys) => keys.slice(from, to),
        () => {
          if (e.rhyme === mine) delete e.rhyme;
          return null;
        },
      );
      e.rhyme = mine;
    }
  }

  private askTags(lang: string, todo: Entry[]): void {
    const asked = todo.filter((e) => e.sentences.length > 0);
    for (const e of todo) if (!asked.includes(e)) e.pos = Promise.resolve([]);
    if (!asked.length) return;
    const sentences = asked.flatMap((e) => e.sentences.map((s) => s.map((t) => t.text)));
    const batch = this.backend
      .tagSentences(lang, sentences)
      .then((tags) => (tags.length === sentences.length && tags.every((s, i) => s.length === sentences[i]!.length) ? tags : Promise.reject(new Error("short reply"))));
    let at = 0;
    for (const e of asked) {
      const from = at;
      at += e.sentences.length;
      const to = at;
      const mine: Promise<PosToken[][] | null> = batch.then(
        (tags) => tags.slice(from, to),
        () => {
          if (e.pos === mine) delete e.pos;
          return null;
        },
      );
      e.pos = mine;
    }
  }
}

// "en-GB" → "en"; the first code given, else "".
export function highlightLang(...codes: (string | null | undefined)[]): string {
  for (const c of codes) {
    const primary = (c ?? "").trim().toLowerCase().split(/[-_]/)[0];
    if (primary) return primary;
  }
  return "";
}

export const RHYME_LANGS = ["en", "es"];

const POS_KEYS: readonly HighlightKey[] = [
  "adjective", "adverb", "gerund", "structureSkeleton", "structureAdverbPileup", "structureNominal",
  "structureGerundFreq", "structureAdjPosition", "structureIngOpener",
];
// These read the model's tags; the others live on the adverb and gerund marks alone.
export const MODEL_KEYS: readonly HighlightKey[] = ["adjective", "structureSkeleton", "structureNominal", "structureAdjPosition"];

// What the flags need asked of the native side in this language.
export function needs(flags: HighlightFlags, lang: string): { rhyme: boolean; pos: boolean } {
  const known = RHYME_LANGS.includes(lang);
  return { rhyme: known && flags.rhyme, pos: known && POS_KEYS.some((k) => flags[k]) };
}

// Function words are neither repetitions nor rhymes worth a mark.
const STOP: Record<string, Set<string>> = {
  en: new Set(
    ("the a an and or but nor so yet for of to in on at by with from into onto upon over under about after before than then " +
      "that this these those there here what which who whom whose when where why how all any each both some such own same " +
      "other not no yes is am are was were be been being has have had having do does did doing will would shall should can " +
      "could may might must i me my mine we us our ours you your yours he him his she her hers it its they them their theirs " +
      "one ones as if up out off down just very too also only again once more most much many few said says like").split(" "),
  ),
  es: new Set(
    ("el la los las un una unos unas lo al del de a ante bajo con contra desde en entre hacia hasta para por según sin sobre " +
      "tras y e o u ni pero sino que qué quien quién quienes cual cuál cuales cuando cuándo donde dónde como cómo cuanto " +
      "este esta estos estas ese esa esos esas aquel aquella aquellos aquellas esto eso aquello yo tú él ella ello nosotros " +
      "nosotras vosotros vosotras ellos ellas me te se nos os le les mi mis tu tus su sus nuestro nuestra nuestros nuestras " +
      "mío mía tuyo tuya suyo suya no sí ya muy más menos tan tanto también tampoco es son era eran fue fueron ser sido está " +
      "están estaba estaban estar ha han había habían haber he has hay todo toda todos todas otro otra otros otras mismo " +
      "misma dijo dice").split(" "),
  ),
};

const norm = (t: Token) => t.text.toLowerCase();
const letters = (s: string) => [...s.replace(/[^\p{L}]/gu, "")].length;

function isContent(w: string, lang: string): boolean {
  return letters(w) >= 3 && !(STOP[lang]?.has(w) ?? false);
}

export interface Mark {
  from: number; // in the document
  to: number;
  key: HighlightKey;
  group?: number; // rhymes: which set of rhyming words, 0–3 (a colour each)
}

export interface PlacedFacts {
  from: number; // the paragraph's start in the document
  text: string;
  facts: Facts;
}

interface W {
  from: number;
  to: number;
  norm: string;
  word: boolean;
  pos: PosToken | null;
  rhyme: RhymeKeys | null;
  para: number;
}

const REPEAT_WINDOW = 40; // words
const RHYME_WINDOW = 12; // words, within a paragraph
const NEGATION = new Set(["not", "n't", "never", "no", "nunca", "jamás", "tampoco"]);
// Spanish adjectives whose usual place is before the noun.
const PRENOMINAL = new Set(
  ("gran grandes buen buena buenos buenas mal mala malos malas primer primera primeros primeras tercer tercera último última " +
    "últimos últimas otro otra otros otras mismo misma mismos mismas cada ambos ambas cierto cierta ciertos ciertas mero mera " +
    "pleno plena sendos sendas varios varias mucho mucha muchos muchas poco poca pocos pocas todo toda todos todas segundo segunda " +
    "santo santa san nuevo nueva nuevos nuevas").split(" "),
);

const isAdverb = (p: PosToken | null) => !!p && p.is_adverb_heuristic && (p.upos === null || p.upos === "ADV");
const isGerund = (p: PosToken | null) => !!p && p.is_gerund && (p.upos === null || p.upos === "VERB" || p.upos === "AUX");
const tagged = (ws: W[]) => ws.every((w) => w.pos?.upos);
const count = (ws: W[], ...tags: Upos[]) => ws.filter((w) => w.pos?.upos && tags.includes(w.pos.upos)).length;

// The marks of every highlight turned on, over the paragraphs in document order.
export function styleMarks(paras: PlacedFacts[], flags: HighlightFlags, lang: string): Mark[] {
  const marks: Mark[] = [];
  const add = (key: HighlightKey, from: number, to: number, group?: number) => {
    if (to > from) marks.push(group === undefined ? { from, to, key } : { from, to, key, group });
  };
  const sentences: W[][] = [];
  paras.forEach((p, para) => {
    const pos = p.facts.pos && p.facts.pos.length === p.facts.sentences.length ? p.facts.pos : null;
    let wordAt = 0;
    p.facts.sentences.forEach((s, si) => {
      const tags = pos?.[si]?.length === s.length ? pos[si]! : null;
      sentences.push(
        s.map((t, ti) => ({
          from: p.from + t.from,
          to: p.from + t.to,
          norm: norm(t),
          word: t.word,
          pos: tags?.[ti] ?? null,
          rhyme: t.word ? (p.facts.rhyme?.[wordAt++] ?? null) : null,
          para,
        })),
      );
    });
    if (flags.multipleSpaces) {
      const text = p.text.replace(COMMENT, (m) => "x".repeat(m.length));
      for (const m of text.matchAll(/(?<=\S)[ \t\u00a0]{2,}(?=\S)/g)) add("multipleSpaces", p.from + m.index!, p.from + m.index! + m[0].length);
    }
  });
  const all = sentences.flat();
  const allWords = all.filter((w) => w.word);
  const sentenceWords = sentences.map((s) => s.filter((w) => w.word));
  const span = (ws: W[]) => [ws[0]!.from, ws[ws.length - 1]!.to] as const;

  if (flags.repetition) {
    const last = new Map<string, number>();
    const marked = new Set<number>();
    allWords.forEach((w, i) => {
      if (!isContent(w.norm, lang)) return;
      const before = last.get(w.norm);
      if (before !== undefined && i - before <= REPEAT_WINDOW) marked.add(before).add(i);
      last.set(w.norm, i);
    });
    for (const i of [...marked].sort((a, b) => a - b)) add("repetition", allWords[i]!.from, allWords[i]!.to);
  }

  if (flags.rhyme) {
    const groups = new Map<string, number>();
    const marked = new Map<number, string>();
    allWords.forEach((w, i) => {
      const key = w.rhyme?.consonant;
      if (!key || !isContent(w.norm, lang)) return;
      for (let j = i - 1; j >= 0 && i - j <= RHYME_WINDOW && allWords[j]!.para === w.para; j--) {
        const o = allWords[j]!;
        if (o.rhyme?.consonant === key && o.norm !== w.norm && isContent(o.norm, lang)) {
          marked.set(j, key).set(i, key);
        }
      }
    });
    for (const i of [...marked.keys()].sort((a, b) => a - b)) {
      const key = marked.get(i)!;
      if (!groups.has(key)) groups.set(key, groups.size % 4);
      add("rhyme", allWords[i]!.from, allWords[i]!.to, groups.get(key));
    }
  }

  for (const w of allWords) {
    if (flags.adjective && w.pos?.upos === "ADJ") add("adjective", w.from, w.to);
    if (flags.adverb && isAdverb(w.pos)) add("adverb", w.from, w.to);
    if (flags.gerund && isGerund(w.pos)) add("gerund", w.from, w.to);
  }

  if (flags.structureSkeleton) {
    const skeleton = (ws: W[]) => (ws.length >= 4 && tagged(ws) ? ws.slice(0, 5).map((w) => w.pos!.upos).join(" ") : null);
    const skeletons = sentenceWords.map(skeleton);
    const marked = new Set<number>();
    skeletons.forEach((k, i) => {
      if (k && i > 0 && skeletons[i - 1] === k) marked.add(i - 1).add(i);
    });
    for (const i of [...marked].sort((a, b) => a - b)) add("structureSkeleton", ...span(sentenceWords[i]!.slice(0, 5)));
  }

  if (flags.structureOpenings) {
    const first = sentenceWords.map((ws) => ws[0]?.norm ?? null);
    const firstTwo = sentenceWords.map((ws) => (ws.length >= 2 ? `${ws[0]!.norm} ${ws[1]!.norm}` : null));
    const marked = new Map<number, number>(); // sentence → words marked
    for (let i = 0; i < first.length; ) {
      let j = i;
      while (first[i] && j + 1 < first.length && first[j + 1] === first[i]) j++;
      if (j - i >= 2) for (let k = i; k <= j; k++) marked.set(k, Math.max(marked.get(k) ?? 0, 1));
      i = j + 1;
    }
    firstTwo.forEach((k, i) => {
      if (k && i > 0 && firstTwo[i - 1] === k) marked.set(i - 1, 2).set(i, 2);
    });
    for (const [i, n] of [...marked].sort((a, b) => a[0] - b[0])) add("structureOpenings", ...span(sentenceWords[i]!.slice(0, n)));
  }

  if (flags.structureLength) {
    const n = sentenceWords.map((ws) => ws.length);
    for (let i = 0; i < n.length; ) {
      let lo = n[i]!;
      let hi = n[i]!;
      let j = i;
      while (lo >= 3 && j + 1 < n.length && n[j + 1]! >= 3) {
        const nlo = Math.min(lo, n[j + 1]!);
        const nhi = Math.max(hi, n[j + 1]!);
        if (nhi - nlo > Math.max(2, Math.round(0.15 * nlo))) break;
        lo = nlo;
        hi = nhi;
        j++;
      }
      if (j - i >= 3) for (let k = i; k <= j; k++) add("structureLength", ...span(sentences[k]!));
      i = j + 1;
    }
  }

  sentenceWords.forEach((ws, si) => {
    if (flags.structureAdverbPileup) {
      const advs = ws.map((w, i) => ({ w, i })).filter(({ w }) => (w.pos?.upos === "ADV" || isAdverb(w.pos)) && !NEGATION.has(w.norm));
      const piled = advs.length >= 3 ? advs : advs.filter((a, k) => advs[k - 1]?.i === a.i - 1 || advs[k + 1]?.i === a.i + 1);
      for (const { w } of piled) add("structureAdverbPileup", w.from, w.to);
    }
    if (flags.structureNominal && ws.length >= 8 && tagged(ws)) {
      const nouns = count(ws, "NOUN");
      if (nouns >= 4 && nouns >= 3 * count(ws, "VERB", "AUX")) add("structureNominal", ...span(ws));
    }
    if (flags.structureGerundFreq && lang === "es") {
      const gerunds = ws.filter((w) => isGerund(w.pos));
      if (gerunds.length >= 2) for (const w of gerunds) add("structureGerundFreq", w.from, w.to);
    }
    if (flags.structureAdjPosition && lang === "es") {
      const s = sentences[si]!;
      s.forEach((a, i) => {
        const b = s[i + 1];
        if (b && a.word && b.word && a.pos?.upos === "ADJ" && b.pos?.upos === "NOUN" && !PRENOMINAL.has(a.norm)) add("structureAdjPosition", a.from, b.to);
      });
    }
    if (flags.structureIngOpener && lang === "en") {
      const s = sentences[si]!;
      const opener = s.find((t) => t.word);
      if (opener && opener === ws[0] && isGerund(opener.pos)) {
        const comma = s.findIndex((t) => t.norm === ",");
        const end = comma > 0 && comma <= 10 ? s[comma - 1]!.to : opener.to;
        add("structureIngOpener", opener.from, end);
      }
    }
  });
  return marks.sort((a, b) => a.from - b.from || a.to - b.to);
}

// The decorations of the marks: one class per highlight (and per rhyme set), a title saying what
// the mark means.
export function markDecorations(marks: Mark[], title: (key: HighlightKey) => string): DecorationSet {
  const made = new Map<string, Decoration>();
  const deco = (m: Mark) => {
    const id = `${m.key}:${m.group ?? ""}`;
    let d = made.get(id);
    if (!d) {
      const cls = `cm-hl cm-hl-${m.key}` + (m.group === undefined ? "" : ` cm-hl-g${m.group}`);
      d = Decoration.mark({ class: cls, attributes: { title: title(m.key) } });
      made.set(id, d);
    }
    return d;
  };
  return Decoration.set(
    marks.map((m) => deco(m).range(m.from, m.to)),
    true,
  );
}
