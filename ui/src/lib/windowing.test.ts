import { describe, expect, it } from "vitest";
import { rowWindow, scrollToShow } from "./windowing";

describe("the rows a long tree draws", () => {
  // 2,000 rows of 26 px in a box 260 px tall: ten in view, five more either side.
  it.each([
    ["at the top", 0, { first: 0, last: 15 }],
    ["scrolled into the middle", 26 * 1000, { first: 995, last: 1015 }],
    ["between two rows", 26 * 1000 + 13, { first: 995, last: 1016 }],
    ["at the end", 26 * 1990, { first: 1985, last: 2000 }],
    ["scrolled past the end (a tree just shortened)", 26 * 5000, { first: 2000, last: 2000 }],
  ])("%s", (_, scrollTop, drawn) => {
    expect(rowWindow(2000, scrollTop, 260, 26)).toEqual(drawn);
  });

  it("draws nothing of an empty tree and all of a short one", () => {
    expect(rowWindow(0, 0, 600, 26)).toEqual({ first: 0, last: 0 });
    expect(rowWindow(3, 0, 600, 26)).toEqual({ first: 0, last: 3 });
  });

  // The box 260 px tall scrolled to 2,600 shows rows 100 to 109.
  it.each([
    ["a row in view stays where it is", 105, 2600],
    ["a row above comes in at the top", 40, 40 * 26],
    ["a row below comes in at the bottom", 1999, 2000 * 26 - 260],
    ["the last row in view, whole", 109, 2600],
    ["the row just below, by one row", 110, 2626],
  ])("%s", (_, row, scrollTop) => {
    expect(scrollToShow(2600, 260, row, 26)).toBe(scrollTop);
  });
});
