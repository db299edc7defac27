import type { DocumentMeta } from "../commands";

// The writer's choices in a save conflict. Every choice keeps the text it does not write
// recoverable: `discarded` is what the caller keeps for the writer to take back.
export type ConflictChoice = "mine" | "theirs" | "merge";

export interface ConflictTexts {
  mine: string;
  theirs: string; // the file's body as read after the conflict
  theirsHash: string;
  merged: string | null; // mergedBody of the reply, when there is one
}

export interface Resolution {
  body: string; // the editor's text afterwards
  write: boolean; // whether it is written over the file (expected hash theirsHash)
  discarded: string | null;
}

export function resolveConflict(c: ConflictTexts, choice: ConflictChoice, edited?: string): Resolution {
  switch (choice) {
    case "mine":
      return { body: c.mine, write: true, discarded: c.theirs === c.mine ? null : c.theirs };
    case "theirs":
      return { body: c.theirs, write: false, discarded: c.mine === c.theirs ? null : c.mine };
    case "merge":
      return { body: edited ?? mergeDraft(c), write: true, discarded: c.mine };
  }
}

// The text offered for editing: the reply's merge, else both versions one after the other.
export function mergeDraft(c: ConflictTexts): string {
  if (c.merged !== null) return c.merged;
  return `<<<<<<< mine\n${c.mine}\n=======\n${c.theirs}\n>>>>>>> file\n`;
}

// Whether the writer's text is already what the file holds (nothing to ask).
export function needsDialog(c: ConflictTexts): boolean {
  return c.mine !== c.theirs;
}

// The writer's metadata laid over the file's: each field the writer changed since `base` (the
// metadata as last read or written) is the writer's, every other field the file's. When both
// changed one field to different values, `prefer` names the side whose value it takes (the text
// the writer chose); without it the answer is null: then the writer chooses.
export function mergeMeta(base: DocumentMeta, mine: DocumentMeta, theirs: DocumentMeta): DocumentMeta | null;
export function mergeMeta(base: DocumentMeta, mine: DocumentMeta, theirs: DocumentMeta, prefer: "mine" | "theirs"): DocumentMeta;
export function mergeMeta(
  base: DocumentMeta,
  mine: DocumentMeta,
  theirs: DocumentMeta,
  prefer?: "mine" | "theirs",
): DocumentMeta | null {
  const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
  const out: DocumentMeta = { ...theirs };
  for (const k of Object.keys(mine) as (keyof DocumentMeta)[]) {
    if (same(mine[k], base[k])) continue;
    if (!same(theirs[k], base[k]) && !same(theirs[k], mine[k])) {
      if (prefer === undefined) return null;
      if (prefer === "theirs") continue;
    }
    (out as unknown as Record<string, unknown>)[k] = mine[k];
  }
  return out;
}
