// The fourteen highlight flags of the Tools menu: stored with the interface's settings, and
// pushed to the native menu with the language so its check marks follow them.
import { signal } from "@preact/signals";
import type { HighlightFlags } from "../commands";

export const HIGHLIGHT_KEYS = [
  "repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton", "structureOpenings",
  "structureLength", "structureAdverbPileup", "structureNominal", "structureGerundFreq", "structureAdjPosition",
  "structureIngOpener", "multipleSpaces",
] as const satisfies readonly (keyof HighlightFlags)[];

export type HighlightKey = (typeof HIGHLIGHT_KEYS)[number];

export function noHighlights(): HighlightFlags {
  return Object.fromEntries(HIGHLIGHT_KEYS.map((k) => [k, false])) as unknown as HighlightFlags;
}

// "tools.structureNominalHighlight" → "structureNominal".
export function highlightKeyOf(id: string): HighlightKey | null {
  const m = /^tools\.(\w+)Highlight$/.exec(id);
  const key = m?.[1];
  return key && (HIGHLIGHT_KEYS as readonly string[]).includes(key) ? (key as HighlightKey) : null;
}

// A stored value, whatever its shape: only true booleans count, unknown keys are dropped.
export function readHighlights(value: unknown): HighlightFlags {
  const flags = noHighlights();
  if (value && typeof value === "object") {
    for (const k of HIGHLIGHT_KEYS) flags[k] = (value as Record<string, unknown>)[k] === true;
  }
  return flags;
}

export const highlights = signal<HighlightFlags>(noHighlights());
