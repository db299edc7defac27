// What two versions of a long text share at their two ends, found without making either string:
// the editor's document is a tree whose untouched parts the next version keeps as they were
// (the same objects), so only the branches an edit went through are read. Each figure is a
// length in UTF-16 code units that both texts really share there; it may fall short of the
// longest such length (the stretch between is then sent again), never beyond it.
import type { Text } from "@codemirror/state";

export type PatchText = string | Text;

function isHigh(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}
function isLow(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

function sharedHead(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a.charCodeAt(i) === b.charCodeAt(i)) i++;
  return i;
}

function sharedTail(a: string, b: string): number {
  const n = Math.min(a.length, b.length);
  let i = 0;
  while (i < n && a.charCodeAt(a.length - 1 - i) === b.charCodeAt(b.length - 1 - i)) i++;
  return i;
}

// Reads two texts' pieces (lines and line breaks) side by side from one end, while they match.
function scanPieces(a: Text, b: Text, dir: 1 | -1): number {
  const ia = a.iter(dir);
  const ib = b.iter(dir);
  let length = 0;
  for (;;) {
    ia.next();
    ib.next();
    if (ia.done || ib.done) return length;
    if (ia.value === ib.value) {
      length += ia.value.length;
      continue;
    }
    return length + (dir > 0 ? sharedHead(ia.value, ib.value) : sharedTail(ia.value, ib.value));
  }
}

function sharedEnd(a: Text, b: Text, dir: 1 | -1): number {
  if (a === b) return a.length;
  const ca = a.children;
  const cb = b.children;
  if (!ca || !cb) return scanPieces(a, b, dir);
  let length = 0;
  for (let k = 0; k < ca.length && k < cb.length; k++) {
    const x = ca[dir > 0 ? k : ca.length - 1 - k];
    const y = cb[dir > 0 ? k : cb.length - 1 - k];
    if (x !== y) return length + sharedEnd(x, y, dir);
    length += x.length;
    // The line break between two children, when both texts go on past this one.
    if (k + 1 >= ca.length || k + 1 >= cb.length) return length;
    length += 1;
  }
  return length;
}

export interface SharedEnds {
  head: number; // units at the start that both texts hold
  tail: number; // units at the end, not overlapping the head in either text
}

// Both ends stop short of splitting a character in two (a surrogate pair), so that the stretch
// between is whole text.
export function sharedEnds(a: PatchText, b: PatchText): SharedEnds {
  const bothStrings = typeof a === "string" && typeof b === "string";
  const bothTrees = typeof a !== "string" && typeof b !== "string";
  if (!bothStrings && !bothTrees) return { head: 0, tail: 0 };
  const shorter = Math.min(a.length, b.length);
  let head = Math.min(shorter, bothStrings ? sharedHead(a as string, b as string) : sharedEnd(a as Text, b as Text, 1));
  let tail = Math.min(shorter - head, bothStrings ? sharedTail(a as string, b as string) : sharedEnd(a as Text, b as Text, -1));
  const unit = (t: PatchText, at: number) => (typeof t === "string" ? t.charCodeAt(at) : t.sliceString(at, at + 1).charCodeAt(0));
  if (head > 0 && isHigh(unit(b, head - 1))) head -= 1;
  if (tail > 0 && isLow(unit(b, b.length - tail))) tail -= 1;
  return { head, tail };
}

// The stretch of `b` between the ends it shares with `a`.
export function middle(b: PatchText, ends: SharedEnds): string {
  return typeof b === "string" ? b.slice(ends.head, b.length - ends.tail) : b.sliceString(ends.head, b.length - ends.tail);
}
