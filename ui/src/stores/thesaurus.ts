// The thesaurus panel: the word looked up (the selection, the word at the cursor or one typed),
// its senses, and the range of the text a chosen synonym replaces.
import { signal } from "@preact/signals";
import type { ThesaurusReply } from "../commands";
import { call, toFailure } from "../ipc";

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
    const reply = await call("thesaurus_lookup", { word: trimmed, lang });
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
