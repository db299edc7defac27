// The project's writing font and typography as the editor applies them: a CSS font stack for
// the project font, the preset's name, and a scale kept within reason. Pure.
import type { ProjectMeta } from "../commands";

export const PRESETS = ["block", "book", "airy"] as const;
export type Preset = (typeof PRESETS)[number];

// Families offered as stacks, whatever the machine has installed.
export const STACKS: Record<string, string> = {
  Serif: 'var(--prose)',
  Sans: 'var(--sans)',
  Mono: 'var(--mono)',
};

// The text sizes the editor shows; the settings form accepts the same, so a size written there is
// the size seen.
export const SCALE_MIN = 0.5;
export const SCALE_MAX = 3;

export function fontStack(font: ProjectMeta["font"]): string {
  if (!font || !font.family.trim()) return STACKS.Serif!;
  if (font.source === "stack") return STACKS[font.family] ?? STACKS.Serif!;
  // An installed (or bundled) family by name, the prose stack behind it.
  return `"${font.family.replace(/["\\]/g, "")}", var(--prose)`;
}

export function preset(id: string | undefined): Preset {
  return (PRESETS as readonly string[]).includes(id ?? "") ? (id as Preset) : "block";
}

export function clampScale(scale: number | undefined): number {
  if (typeof scale !== "number" || !Number.isFinite(scale) || scale <= 0) return 1;
  return Math.min(SCALE_MAX, Math.max(SCALE_MIN, scale));
}
