// Requests made as the writer types: debounced, and only the newest one's answer applied, so a
// slow reply to an older query never overwrites the results of a newer one. Pure: the request,
// the timers and what to do with answers are injected.
export interface LatestIo<Q, A> {
  run(query: Q): Promise<A>;
  apply(answer: A, query: Q): void;
  fail(error: unknown, query: Q): void;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  now(): number;
}

export class LatestRequest<Q, A> {
  private seq = 0;
  private timer: unknown = null;
  private lastSent = -Infinity;

  constructor(
    private readonly io: LatestIo<Q, A>,
    readonly debounceMs = 120,
  ) {}

  // A new query: the older ones still waiting or in flight are dropped. The first keystroke
  // after a pause goes at once (results follow typing without a wait); keystrokes that follow
  // it quickly wait for a pause, so a burst of typing sends one more request, not one each.
  request(query: Q, immediate = false): void {
    const mine = ++this.seq;
    if (this.timer !== null) this.io.clearTimer(this.timer);
    this.timer = null;
    if (immediate || this.io.now() - this.lastSent >= this.debounceMs) return void this.send(mine, query);
    this.timer = this.io.setTimer(() => {
      this.timer = null;
      void this.send(mine, query);
    }, this.debounceMs);
  }

  // Forgets every request: later answers are dropped.
  cancel(): void {
    this.seq++;
    if (this.timer !== null) this.io.clearTimer(this.timer);
    this.timer = null;
  }

  private async send(mine: number, query: Q): Promise<void> {
    if (mine !== this.seq) return;
    this.lastSent = this.io.now();
    try {
      const answer = await this.io.run(query);
      if (mine === this.seq) this.io.apply(answer, query);
    } catch (e) {
      if (mine === this.seq) this.io.fail(e, query);
    }
  }
}

// Where a hit's match lies in the document's body: the first word the snippet marked, found as
// a whole word without regard to case; else the first query word; else nothing.
export function matchInBody(body: string, snippet: string, query: string): { from: number; to: number } | null {
  const marked = [...snippet.matchAll(/<b>([\s\S]*?)<\/b>/g)].map((m) => ({ word: unescapeHtml(m[1]!), prefix: false }));
  const words = query
    .split(/\s+/)
    .map((w) => ({ word: w.replace(/\*+$/, "").replace(/"/g, ""), prefix: /\*$/.test(w) }))
    .filter((w) => w.word !== "");
  for (const w of [...marked, ...words]) {
    const at = findWord(body, w.word, w.prefix);
    if (at) return at;
  }
  return null;
}

function findWord(body: string, word: string, prefix: boolean): { from: number; to: number } | null {
  const escaped = word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const re = new RegExp(`(?<![\\p{L}\\p{N}])${escaped}${prefix ? "[\\p{L}\\p{N}]*" : "(?![\\p{L}\\p{N}])"}`, "iu");
  const m = re.exec(body);
  return m ? { from: m.index, to: m.index + m[0].length } : null;
}

export function unescapeHtml(s: string): string {
  return s.replace(/&(amp|lt|gt|quot|#39);/g, (_, e: string) => ({ amp: "&", lt: "<", gt: ">", quot: '"', "#39": "'" })[e]!);
}

// The comment anchors and alignment marks the body holds, whole or cut by the excerpt's ends.
const STORE_MARKS = /<!--\/?(?:c|align):[^>]*?-->/g;
const CUT_AT_START = /^(…?)[^<>\s…]*?-->/;
const CUT_AT_END = /<!--[^>]*?(…?)$/;

// The snippet as text pieces, marked or not: rendered as text, so nothing but the marks counts;
// the store's own marks are left out, as the editor hides them.
export function snippetParts(snippet: string): { text: string; mark: boolean }[] {
  const out: { text: string; mark: boolean }[] = [];
  const plain = (from: number, to: number) => {
    let text = unescapeHtml(snippet.slice(from, to)).replace(STORE_MARKS, "");
    if (from === 0) text = text.replace(CUT_AT_START, "$1");
    if (to === snippet.length) text = text.replace(CUT_AT_END, "$1");
    if (text) out.push({ text, mark: false });
  };
  let last = 0;
  for (const m of snippet.matchAll(/<b>([\s\S]*?)<\/b>/g)) {
    if (m.index! > last) plain(last, m.index!);
    out.push({ text: unescapeHtml(m[1]!), mark: true });
    last = m.index! + m[0].length;
  }
  if (last < snippet.length) plain(last, snippet.length);
  return out;
}

// Every place a text occurs in a body, without regard to case (the find bar of one document).
export function findAll(body: string, needle: string, limit = 1000): { from: number; to: number }[] {
  if (needle === "") return [];
  // Lower case alone tells the sigma at a word's end (ς) from the one inside it (σ), so the
  // same letters in the needle and the body could differ; they are one letter, as case folding
  // has them.
  const lower = (text: string) => text.toLocaleLowerCase().replace(/ς/g, "σ");
  const hay = lower(body);
  const n = lower(needle);
  // Lower-casing can change lengths (İ); then fall back to a case-insensitive expression.
  if (hay.length !== body.length || n.length !== needle.length) {
    const re = new RegExp(needle.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"), "giu");
    return [...body.matchAll(re)].slice(0, limit).map((m) => ({ from: m.index!, to: m.index! + m[0].length }));
  }
  const out: { from: number; to: number }[] = [];
  for (let at = hay.indexOf(n); at >= 0 && out.length < limit; at = hay.indexOf(n, at + n.length)) out.push({ from: at, to: at + n.length });
  return out;
}
