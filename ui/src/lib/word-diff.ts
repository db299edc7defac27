// Shaping the native word diff (one operation per token) for reading: runs of one kind joined,
// the front matter left out, long unchanged stretches shortened around the changes, and the
// two sides of a side-by-side view.
import type { TextOp } from "../commands";

export type PieceKind = TextOp["op"] | "gap";
export interface Piece {
  kind: PieceKind;
  text: string;
}

// Where the body starts: after the closing "---" line of a leading front matter block (and the
// blank line the store writes after it); 0 when the text has none.
export function bodyStart(text: string): number {
  const m = /^---\r?\n(?:[\s\S]*?\n)?---(?:\r?\n|$)(?:\r?\n)?/.exec(text);
  return m ? m[0].length : 0;
}

// The old and the new text the operations were made from.
function texts(ops: TextOp[]): [string, string] {
  let oldText = "";
  let newText = "";
  for (const o of ops) {
    if (o.op !== "insert") oldText += o.text;
    if (o.op !== "delete") newText += o.text;
  }
  return [oldText, newText];
}

// The operations of the two bodies only: what lies in either text's front matter is dropped
// (revision stamps change at every save and mean nothing to the writer).
export function bodyOnly(ops: TextOp[]): TextOp[] {
  const [oldText, newText] = texts(ops);
  const oldStart = bodyStart(oldText);
  const newStart = bodyStart(newText);
  const out: TextOp[] = [];
  let oi = 0;
  let ni = 0;
  for (const o of ops) {
    const len = o.text.length;
    let trim = 0;
    if (o.op === "equal") trim = Math.max(oldStart - oi, newStart - ni, 0);
    else if (o.op === "delete") trim = Math.max(oldStart - oi, 0);
    else trim = Math.max(newStart - ni, 0);
    if (trim < len) out.push(trim === 0 ? o : { op: o.op, text: o.text.slice(trim) });
    if (o.op !== "insert") oi += len;
    if (o.op !== "delete") ni += len;
  }
  return out;
}

function push(out: Piece[], kind: PieceKind, text: string): void {
  const last = out[out.length - 1];
  if (last && last.kind === kind) last.text += text;
  else if (text !== "") out.push({ kind, text });
}

// Adjacent operations of one kind as one piece. A replaced stretch whose two sides end in the
// same white space (a word and its line break) keeps that white space as unchanged text, so a
// replaced last word of a paragraph does not read as a removed paragraph break.
export function coalesce(ops: TextOp[]): Piece[] {
  const runs: Piece[] = [];
  for (const o of ops) push(runs, o.op, o.text);
  const out: Piece[] = [];
  for (let i = 0; i < runs.length; i++) {
    const p = runs[i]!;
    const next = runs[i + 1];
    if (p.kind === "delete" && next?.kind === "insert") {
      let n = 0;
      const a = p.text;
      const b = next.text;
      while (n < a.length - 1 && n < b.length - 1 && a[a.length - 1 - n] === b[b.length - 1 - n] && /\s/.test(a[a.length - 1 - n]!)) n++;
      push(out, "delete", a.slice(0, a.length - n));
      push(out, "insert", b.slice(0, b.length - n));
      push(out, "equal", a.slice(a.length - n));
      i++;
      continue;
    }
    push(out, p.kind, p.text);
  }
  return out;
}

const WORD = /[\p{L}\p{N}]/u;
// The editor's inline markers (see markers.ts): part of the text, but no words.
const MARKER = /<!--\/?(?:align|wl|c):[\s\S]*?-->/g;

function wordsOf(text: string): string[] {
  return text.replace(MARKER, "").split(/\s+/).filter((w) => WORD.test(w));
}

// Which characters of `text` stand in one of the markers.
function markerMask(text: string): Uint8Array {
  const mask = new Uint8Array(text.length);
  for (const m of text.matchAll(MARKER)) mask.fill(1, m.index!, m.index! + m[0].length);
  return mask;
}

// The operations as the editor shows the text: the markers left out (the editor hides or only
// hints at them). They are found in the whole old and new texts, since the diff may cut one
// apart; an unchanged character of a marker on either side goes too. Operations left empty go,
// and a changed stretch whose two sides then read alike is unchanged text.
export function asShown(ops: TextOp[]): TextOp[] {
  const [oldText, newText] = texts(ops);
  if (!oldText.includes("<!--") && !newText.includes("<!--")) return ops;
  const inOld = markerMask(oldText);
  const inNew = markerMask(newText);
  const out: TextOp[] = [];
  let oi = 0;
  let ni = 0;
  for (const o of ops) {
    let kept = "";
    for (let k = 0; k < o.text.length; k++) {
      const hidden = o.op === "insert" ? inNew[ni + k] : o.op === "delete" ? inOld[oi + k] : inOld[oi + k] || inNew[ni + k];
      if (!hidden) kept += o.text[k];
    }
    if (o.op !== "insert") oi += o.text.length;
    if (o.op !== "delete") ni += o.text.length;
    if (kept === o.text) out.push(o);
    else if (kept !== "") out.push({ op: o.op, text: kept });
  }
  return sameReadAsEqual(out);
}

function sameReadAsEqual(ops: TextOp[]): TextOp[] {
  const out: TextOp[] = [];
  let stretch: TextOp[] = [];
  const end = () => {
    const gone = stretch.filter((o) => o.op === "delete").map((o) => o.text).join("");
    const come = stretch.filter((o) => o.op === "insert").map((o) => o.text).join("");
    if (stretch.length > 0 && gone === come) out.push({ op: "equal", text: gone });
    else out.push(...stretch);
    stretch = [];
  };
  for (const o of ops) {
    if (o.op === "equal") {
      end();
      out.push(o);
    } else stretch.push(o);
  }
  end();
  return out;
}

// Words added and removed (runs holding a letter or digit). Within each changed stretch the
// words of the two sides are compared with the markers taken out, so anchoring a comment or
// making a link around words counts none of them as changed.
export function changeCounts(ops: TextOp[]): { added: number; removed: number } {
  let added = 0;
  let removed = 0;
  let gone = "";
  let come = "";
  const stretch = () => {
    const left = new Map<string, number>();
    for (const w of wordsOf(gone)) left.set(w, (left.get(w) ?? 0) + 1);
    for (const w of wordsOf(come)) {
      const n = left.get(w) ?? 0;
      if (n > 0) left.set(w, n - 1);
      else added += 1;
    }
    for (const n of left.values()) removed += n;
    gone = come = "";
  };
  for (const o of ops) {
    if (o.op === "equal") stretch();
    else if (o.op === "delete") gone += o.text;
    else come += o.text;
  }
  stretch();
  return { added, removed };
}

// A cut just after the white space nearest `at`, searching towards `dir`; with none that way
// (text written without spaces), at `at` itself, never between the halves of a surrogate pair.
function cut(text: string, at: number, dir: 1 | -1): number {
  const start = Math.max(0, Math.min(text.length - 1, at));
  let i = start;
  while (i > 0 && i < text.length - 1 && !/\s/.test(text[i]!)) i += dir;
  if (/\s/.test(text[i] ?? "")) return i + 1;
  const low = /[\uDC00-\uDFFF]/.test(text[start] ?? "") && /[\uD800-\uDBFF]/.test(text[start - 1] ?? "");
  return low ? start - 1 : start;
}

// Unchanged stretches longer than about twice `keep` characters become the `keep` characters
// at each end with a gap between (at the very start or end only the side next to a change).
// Nothing is shortened when there is no change at all.
export function withContext(pieces: Piece[], keep = 160): Piece[] {
  if (!pieces.some((p) => p.kind === "insert" || p.kind === "delete")) return pieces;
  const out: Piece[] = [];
  pieces.forEach((p, i) => {
    if (p.kind !== "equal" || p.text.length <= 2 * keep + 40) return void out.push(p);
    const first = i === 0;
    const last = i === pieces.length - 1;
    const head = first ? 0 : cut(p.text, keep, 1);
    const tail = last ? p.text.length : cut(p.text, p.text.length - keep, -1);
    if (tail <= head) return void out.push(p);
    if (head > 0) out.push({ kind: "equal", text: p.text.slice(0, head) });
    out.push({ kind: "gap", text: p.text.slice(head, tail) });
    if (tail < p.text.length) out.push({ kind: "equal", text: p.text.slice(tail) });
  });
  return out;
}

// The old side (unchanged and removed text) and the new side (unchanged and added text).
export function sides(pieces: Piece[]): { before: Piece[]; after: Piece[] } {
  return {
    before: pieces.filter((p) => p.kind !== "insert"),
    after: pieces.filter((p) => p.kind !== "delete"),
  };
}
