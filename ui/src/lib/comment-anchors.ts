// Comment anchors in a document's text: <!--c:ID-->passage<!--/c:ID-->. The native side never
// reads them; the interface inserts them, finds them and decides when a comment lost its
// passage (orphaned). Pure: texts in, positions and decisions out.

export interface Anchor {
  id: string;
  openFrom: number; // start of <!--c:ID-->
  from: number; // start of the passage
  to: number; // end of the passage
  closeTo: number; // end of <!--/c:ID-->
}

const OPEN = /<!--c:([^\s>]+?)-->/g;
const ANY_MARKER = /<!--\/?(?:align|wl|c):[\s\S]*?-->/g;

export const openMarker = (id: string) => `<!--c:${id}-->`;
export const closeMarker = (id: string) => `<!--/c:${id}-->`;

// Every anchor whose opening marker has a closing one after it, one per id. A cut and paste
// leaves an emptied copy of an anchor's markers where its words were, a copy and paste a second
// copy: of an id's anchors, the first that holds words wins, else the first.
export function findAnchors(text: string): Anchor[] {
  const out: Anchor[] = [];
  const at = new Map<string, number>();
  for (const m of text.matchAll(OPEN)) {
    const id = m[1]!;
    const seen = at.get(id);
    if (seen !== undefined && passageText(text, out[seen]!).trim() !== "") continue;
    const from = m.index! + m[0].length;
    const close = text.indexOf(closeMarker(id), from);
    if (close < 0) continue;
    const a = { id, openFrom: m.index!, from, to: close, closeTo: close + closeMarker(id).length };
    if (seen === undefined) {
      at.set(id, out.length);
      out.push(a);
    } else if (passageText(text, a).trim() !== "") out[seen] = a;
  }
  return out;
}

// The passage as the writer reads it: nested markers left out.
export function passageText(text: string, a: Anchor): string {
  return text.slice(a.from, a.to).replace(ANY_MARKER, "");
}

export type AnchorRefusal = "empty" | "marker";

// Where the two markers go for a selection, or why the selection cannot carry a comment: an
// empty (or blank) passage, or one whose ends fall inside a marker.
export function anchorInsertion(
  text: string,
  from: number,
  to: number,
  id: string,
): { changes: { from: number; insert: string }[]; quote: string } | { refused: AnchorRefusal } {
  if (to < from) [from, to] = [to, from];
  const inside = (pos: number) => {
    for (const m of text.matchAll(ANY_MARKER)) if (pos > m.index! && pos < m.index! + m[0].length) return true;
    return false;
  };
  if (inside(from) || inside(to)) return { refused: "marker" };
  // Blanks at the edges stay outside the passage.
  while (from < to && /\s/.test(text[from]!)) from++;
  while (to > from && /\s/.test(text[to - 1]!)) to--;
  const quote = text.slice(from, to).replace(ANY_MARKER, "");
  if (quote.trim() === "") return { refused: "empty" };
  return { changes: [{ from, insert: openMarker(id) }, { from: to, insert: closeMarker(id) }], quote };
}

// A comment is orphaned when its anchor is gone or holds no text any more; it comes back when
// the passage does (an undo). Answers the flags to change, for the first comment of each id
// (the native side acts on the first comment with an id).
export function orphanChanges(
  comments: readonly { id: string; orphaned: boolean }[],
  text: string,
): { id: string; orphaned: boolean }[] {
  const alive = new Set(findAnchors(text).filter((a) => passageText(text, a).trim() !== "").map((a) => a.id));
  const out: { id: string; orphaned: boolean }[] = [];
  const seen = new Set<string>();
  for (const c of comments) {
    if (seen.has(c.id)) continue;
    seen.add(c.id);
    const orphaned = !alive.has(c.id);
    if (orphaned !== c.orphaned) out.push({ id: c.id, orphaned });
  }
  return out;
}

// Removes every marker of the id, pasted copies and stray halves included, and keeps the words
// (a deleted comment leaves no trace).
export function removeAnchor(text: string, id: string): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  for (const marker of [openMarker(id), closeMarker(id)]) {
    for (let at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, at + marker.length)) {
      out.push({ from: at, to: at + marker.length });
    }
  }
  return out.sort((a, b) => a.from - b.from);
}

const CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// A ULID: 48 bits of milliseconds, 80 random bits, Crockford base 32.
export function newCommentId(now = Date.now(), random: (n: number) => Uint8Array = randomBytes): string {
  let time = "";
  let ms = now;
  for (let i = 0; i < 10; i++) {
    time = CROCKFORD[ms % 32]! + time;
    ms = Math.floor(ms / 32);
  }
  const bytes = random(16);
  let rand = "";
  for (let i = 0; i < 16; i++) rand += CROCKFORD[bytes[i]! % 32]!;
  return time + rand;
}

function randomBytes(n: number): Uint8Array {
  const b = new Uint8Array(n);
  crypto.getRandomValues(b);
  return b;
}
