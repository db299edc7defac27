// Replacing in the open document: the find bar's matches (case-insensitive, as it finds them)
// become edits, never inside one of the store's markers, and never an edit that would make,
// break or change a marker. Pure: the editor applies the changes as an ordinary edit.
import { findAll } from "./latest-request";
import { markerRanges } from "./markers";

export interface Change {
  from: number;
  to: number;
  insert: string;
}

export type Outcome =
  | { kind: "changes"; changes: Change[]; skipped: number }
  | { kind: "none"; skipped: number }
  | { kind: "wouldBreak" };

const LIMIT = 100_000;

function overlapsMarker(r: { from: number; to: number }, marks: [number, number][]): boolean {
  return marks.some(([a, z]) => r.from < z && r.to > a);
}

function markersOf(text: string): string[] {
  return markerRanges(text).map(([a, z]) => text.slice(a, z));
}

function apply(body: string, changes: Change[]): string {
  let out = "";
  let at = 0;
  for (const c of changes) {
    out += body.slice(at, c.from) + c.insert;
    at = c.to;
  }
  return out + body.slice(at);
}

// The changes for `ranges` (in order, not overlapping), the ones touching a marker left out.
function plan(body: string, ranges: { from: number; to: number }[], insert: string): Outcome {
  const marks = markerRanges(body);
  const kept = ranges.filter((r) => !overlapsMarker(r, marks));
  const skipped = ranges.length - kept.length;
  if (kept.length === 0) return { kind: "none", skipped };
  const changes = kept.map((r) => ({ from: r.from, to: r.to, insert }));
  // The markers, in order and to the character, are what they were.
  const before = markersOf(body);
  const after = markersOf(apply(body, changes));
  if (before.length !== after.length || before.some((m, i) => m !== after[i])) return { kind: "wouldBreak" };
  return { kind: "changes", changes, skipped };
}

export function replaceAll(body: string, needle: string, insert: string): Outcome {
  return plan(body, findAll(body, needle, LIMIT), insert);
}

// The match at `at` when the text there is still the one looked for.
export function replaceOne(body: string, needle: string, insert: string, at: { from: number; to: number }): Outcome {
  const still = findAll(body.slice(at.from, at.to), needle, 1);
  if (needle === "" || still.length !== 1 || still[0]!.from !== 0 || still[0]!.to !== at.to - at.from) return { kind: "none", skipped: 0 };
  return plan(body, [at], insert);
}

// Where the search goes on after a change at `from` that inserted `length` characters: the
// first match starting at or after its end, else the first one.
export function nextAfter(matches: { from: number }[], from: number, length: number): number {
  const i = matches.findIndex((m) => m.from >= from + length);
  return i < 0 ? 0 : i;
}
