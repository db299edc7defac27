import { describe, expect, it } from "vitest";
import { catalogs } from "./index";

// English writes a percentage tight ("25%"), Spanish with a space before the sign ("25 %"), as
// Intl.NumberFormat's own percent style does beside these texts in the status bar.
describe("percent signs", () => {
  it.each([
    ["en", /\}\s+%/],
    ["es", /\}%/],
  ] as const)("%s writes them in its own form", (l, wrong) => {
    const off = Object.entries(catalogs[l]).filter(([, v]) => wrong.test(v)).map(([k, v]) => `${k}: ${v}`);
    expect(off).toEqual([]);
  });
});
