// Grammar issues as the native side reports them (positions counted in code points) turned into
// editor ranges (UTF-16 indices). An issue whose text no longer matches is dropped: the writer
// typed on while the check ran.
import { call } from "../ipc";

export interface GrammarIssue {
  start: number;
  end: number;
  original: string;
  suggestion: string;
}

export interface GrammarRange {
  from: number;
  to: number;
  // null: nothing to offer. The native side sends "" both for "no replacement" and for an
  // empty one, so an empty suggestion is never taken as "delete the flagged words".
  suggestion: string | null;
}

// The UTF-16 index of code point `codePoints` of `text` (its length when past the end).
export function utf16Index(text: string, codePoints: number): number {
  let i = 0;
  for (let n = 0; n < codePoints && i < text.length; n++) {
    const c = text.codePointAt(i)!;
    i += c > 0xffff ? 2 : 1;
  }
  return i;
}

export function grammarRanges(text: string, issues: GrammarIssue[]): GrammarRange[] {
  const out: GrammarRange[] = [];
  for (const issue of issues) {
    const from = utf16Index(text, issue.start);
    const to = utf16Index(text, issue.end);
    if (to <= from || text.slice(from, to) !== issue.original) continue;
    out.push({ from, to, suggestion: issue.suggestion === "" ? null : issue.suggestion });
  }
  return out;
}

// The language code the grammar server is asked for.
export function grammarLanguage(lang: string | null | undefined, fallback: string): string {
  const l = (lang ?? fallback).trim();
  if (l === "en") return "en-US";
  return l || "en-US";
}

// The issues of the text `textOf` makes, with that text; none while the grammar service is not
// ready. The service's status is asked first, so that a long text is neither made nor sent to the
// native side unless a server will read it.
export async function checkGrammar(textOf: () => string, lang: string): Promise<{ text: string; issues: GrammarIssue[] }> {
  const status = await call("lt_get_status", {});
  if (status.kind !== "ready") return { text: "", issues: [] };
  const text = textOf();
  if (!text.trim()) return { text, issues: [] };
  return { text, issues: await call("check_grammar", { text, lang }) };
}
