import { describe, expect, it } from "vitest";
import { progress } from "./statistics";

describe("progress toward the target", () => {
  const today = new Date(2027, 0, 10, 15, 30);
  it.each([
    ["no target", 500, null, null, { target: null, ratio: null, remaining: null, daysLeft: null, perDay: null }],
    ["halfway, ten days left", 500, 1000, "2027-01-20", { target: 1000, ratio: 0.5, remaining: 500, daysLeft: 10, perDay: 50 }],
    ["past the target", 1500, 1000, null, { target: 1000, ratio: 1, remaining: 0, daysLeft: null, perDay: null }],
    ["deadline passed", 10, 100, "2027-01-07", { target: 100, ratio: 0.1, remaining: 90, daysLeft: -3, perDay: null }],
    ["a deadline in free text", 10, 100, "next spring", { target: 100, ratio: 0.1, remaining: 90, daysLeft: null, perDay: null }],
    ["a remainder rounded up per day", 0, 100, "2027-01-13", { target: 100, ratio: 0, remaining: 100, daysLeft: 3, perDay: 34 }],
  ])("%s", (_n, words, target, deadline, want) => {
    expect(progress(words, target, deadline, today)).toEqual(want);
  });
});
