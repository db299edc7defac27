import { describe, expect, it } from "vitest";
import { clampScale, fontStack, preset } from "./typography";

describe("the writing typography", () => {
  it.each([
    [null, "var(--prose)"],
    [{ family: "Sans", source: "stack" as const }, "var(--sans)"],
    [{ family: "Unknown stack", source: "stack" as const }, "var(--prose)"],
    [{ family: "EB Garamond", source: "system" as const }, '"EB Garamond", var(--prose)'],
    [{ family: 'Evil"; color: red', source: "bundled" as const }, '"Evil; color: red", var(--prose)'],
    [{ family: "  ", source: "system" as const }, "var(--prose)"],
  ])("font %j is %s", (font, stack) => {
    expect(fontStack(font)).toBe(stack);
  });
  it("an unknown preset is the block one, and the scale stays within reason", () => {
    expect(preset("book")).toBe("book");
    expect(preset("nonsense")).toBe("block");
    expect(preset(undefined)).toBe("block");
    expect([clampScale(1.25), clampScale(0), clampScale(Number.NaN), clampScale(9), clampScale(0.1)]).toEqual([1.25, 1, 1, 3, 0.5]);
  });
});
