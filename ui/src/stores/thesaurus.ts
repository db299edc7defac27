// The thesaurus panel: the word looked up (the selection, the word at the cursor or one typed),
// its senses, and the range of the text a chosen synonym replaces.
import { signal } from "@preact/signals";
import type { ThesaurusReply } from "../commands";
import { call, toFailure } from "../ipc";
import { markerRanges } from "../lib/markers";

export interface Target {
  from: number;
  to: number;
}

export const thesaurusOpen = signal(false);
export const thesaurusWord = signal("");
export const thesaurusLang = signal("en");
export const thesaurusReply = signal<ThesaurusReply | null>(null);
export const thesaurusFailure = signal<string | null>(null);
export const thesaurusBusy = signal(false);
// Where the word looked up stands in the document; null for a word typed in the panel.
export const thesaurusTarget = signal<Target | null>(null);

const WORD_CHAR = /[\p{L}\p{M}\p{N}]/u;
const JOINER = /['’-]/u;

// The word at `pos` (inside it or at either end): letters and digits, with apostrophes and hyphens
// between two of them ("don't", "well-known"); null when the cursor touches none.
export function wordAt(text: string, pos: number): (Target & { word: string }) | null {
  const isWord = (i: number) => i >= 0 && i < text.length && WORD_CHAR.test(text[i]!);
  const joins = (i: number) => JOINER.test(text[i] ?? "") && isWord(i - 1) && isWord(i + 1);
  let from = pos;
  let to = pos;
  while (from > 0 && (isWord(from - 1) || joins(from - 1))) from--;
  while (to < text.length && (isWord(to) || joins(to))) to++;
  if (from === to) return null;
  return { from, to, word: text.slice(from, to) };
}

// What is looked up for a stretch of text: the store's markers left out, blanks run together.
export function lookupText(text: string): string {
  let out = "";
  let at = 0;
  for (const [a, z] of markerRanges(text)) {
    out += text.slice(at, a);
    at = z;
  }
  return (out + text.slice(at)).replace(/\s+/gu, " ").trim();
}

// A selection as the thesaurus takes it: narrowed past the blanks and markers at either end,
// so that a synonym never swallows the space beside the word or moves a comment's anchor; null
// when nothing but those is selected.
export function selectionTarget(doc: string, from: number, to: number): (Target & { word: string }) | null {
  const marks = markerRanges(doc.slice(from, to)).map(([a, z]) => [from + a, from + z] as const);
  let a = from;
  let z = to;
  for (;;) {
    while (a < z && /\s/u.test(doc[a]!)) a++;
    const m = marks.find(([x, y]) => x === a && y <= z);
    if (!m) break;
    a = m[1];
  }
  for (;;) {
    while (z > a && /\s/u.test(doc[z - 1]!)) z--;
    const m = marks.find(([x, y]) => y === z && x >= a);
    if (!m) break;
    z = m[0];
  }
  const word = lookupText(doc.slice(a, z));
  return word === "" ? null : { from: a, to: z, word };
}

const glued = (text: string, r: Target): boolean => WORD_CHAR.test(text[r.from - 1] ?? "") || WORD_CHAR.test(text[r.to] ?? "");

// Where `target`, a range of `before` (the text when the word was looked up), stands in `now`,
// the text as it is: the text around it may have changed, the words themselves not; null when an
// edit touched them, letters were typed onto them, or they are no longer `word`.
export function replacementRange(before: string, now: string, target: Target, word: string): Target | null {
  let range: Target | null = target;
  if (before !== now) {
    // The one stretch that differs: a common start and a common end, not overlapping.
    const most = Math.min(before.length, now.length);
    let p = 0;
    while (p < most && before.charCodeAt(p) === now.charCodeAt(p)) p++;
    let s = 0;
    while (s < most - p && before.charCodeAt(before.length - 1 - s) === now.charCodeAt(now.length - 1 - s)) s++;
    const editEnd = before.length - s;
    if (target.to <= p) range = target;
    else if (target.from >= editEnd) range = { from: target.from + now.length - before.length, to: target.to + now.length - before.length };
    else range = null;
    if (range && glued(now, range) && !glued(before, target)) range = null;
  }
  if (!range || range.to > now.length) return null;
  return lookupText(now.slice(range.from, range.to)) === lookupText(word) ? range : null;
}

// A synonym put in place keeps the capitalisation of the word it replaces.
export function matchCase(original: string, replacement: string): string {
  const first = original.charAt(0);
  if (first && first !== first.toLocaleLowerCase() && (original.length === 1 || original !== original.toLocaleUpperCase())) {
    return replacement.charAt(0).toLocaleUpperCase() + replacement.slice(1);
  }
  if (original.length > 1 && original === original.toLocaleUpperCase() && original !== original.toLocaleLowerCase()) {
    return replacement.toLocaleUpperCase();
  }
  return replacement;
}

let seq = 0;

// Looks a word up; only the newest lookup's answer is shown.
export async function lookUp(word: string, lang: string, target: Target | null = null): Promise<void> {
  const mine = ++seq;
  thesaurusWord.value = word;
  thesaurusLang.value = lang;
  thesaurusTarget.value = target;
  thesaurusFailure.value = null;
  const trimmed = word.trim();
  if (trimmed === "") {
    thesaurusReply.value = null;
    return;
  }
  thesaurusBusy.value = true;
  try {
    let reply = await call("thesaurus_lookup", { word: trimmed, lang });
    // The database folds the case of ASCII letters only: "Éxito" opening a sentence is found as
    // "éxito".
    const lower = trimmed.toLowerCase();
    if (!hasEntries(reply) && lower !== trimmed && mine === seq) {
      const again = await call("thesaurus_lookup", { word: lower, lang });
      if (hasEntries(again)) reply = again;
    }
    if (mine === seq) thesaurusReply.value = reply;
  } catch (e) {
    if (mine === seq) {
      thesaurusReply.value = null;
      thesaurusFailure.value = toFailure(e).message;
    }
  } finally {
    if (mine === seq) thesaurusBusy.value = false;
  }
}

export const hasEntries = (r: ThesaurusReply | null): boolean => !!r && r.senses.some((s) => s.synonyms.length > 0 || s.antonyms.length > 0);
