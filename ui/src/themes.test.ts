// Every theme's text colours against every surface they are drawn on, read from style.css itself:
// WCAG AA asks 4.5:1 for body text, and the faint grey carries real text too (dates, paths, kinds).
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

const css = readFileSync(new URL("./style.css", import.meta.url), "utf8");

function themeVars(theme: string): Record<string, string> {
  const block = css.match(new RegExp(`\\[data-theme="${theme}"\\]\\s*\\{([^}]*)\\}`))?.[1];
  if (!block) throw new Error(`no block for the ${theme} theme`);
  return Object.fromEntries([...block.matchAll(/--([\w-]+):\s*(#[0-9a-fA-F]{6})\s*;/g)].map((m) => [m[1]!, m[2]!]));
}

function luminance(hex: string): number {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const v = parseInt(hex.slice(i, i + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi! + 0.05) / (lo! + 0.05);
}

// [text, surface]: the page, the panes, a selected row (binder, palette), and the primary
// button's label on the accent.
const pairs: [string, string][] = [
  ...["text", "muted", "faint", "danger", "accent"].flatMap((fg) => ["bg", "panel", "selected"].map((bg): [string, string] => [fg, bg])),
  ["bg", "accent"],
];

describe("theme contrast", () => {
  it("measures the known pairs of WCAG's own examples", () => {
    expect(contrast("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrast("#777777", "#ffffff")).toBeCloseTo(4.48, 2);
  });
  it.each(["light", "sepia", "dark"])("%s: every text colour reaches 4.5:1 on every surface", (theme) => {
    const v = themeVars(theme);
    const low = pairs
      .map(([fg, bg]) => ({ pair: `--${fg} on --${bg}`, ratio: +contrast(v[fg]!, v[bg]!).toFixed(2) }))
      .filter((p) => !(p.ratio >= 4.5));
    expect(low).toEqual([]);
  });
  it.each(["light", "sepia", "dark"])("%s keeps its greys in order: text, then muted, then faint", (theme) => {
    const v = themeVars(theme);
    expect(contrast(v.text!, v.bg!)).toBeGreaterThan(contrast(v.muted!, v.bg!));
    expect(contrast(v.muted!, v.bg!)).toBeGreaterThan(contrast(v.faint!, v.bg!));
  });
});
