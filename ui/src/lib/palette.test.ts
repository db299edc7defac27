import { describe, expect, it } from "vitest";
import { rank, score } from "./palette";

const entries = [
  { id: "df", title: "Distraction-free mode" },
  { id: "focus", title: "Focus on the sentence" },
  { id: "new", title: "New document" },
  { id: "doc", title: "Capítulo uno: la fonda" },
];

describe("the palette's matching", () => {
  it.each([
    ["new", ["new"]],
    ["free", ["df"]],
    ["ent", ["new", "focus"]], // inside words only, the shorter title first
    ["capitulo", ["doc"]], // accents folded
    ["FOCUS sent", ["focus"]],
    ["nothing here", []],
  ])("%s finds %j", (q, ids) => {
    expect(rank(q, entries).map((e) => e.id)).toEqual(ids);
  });
  it("word starts rank before matches inside words, and an empty query keeps the order", () => {
    expect(rank("fo", entries).map((e) => e.id)).toEqual(["focus", "doc"]);
    expect(rank("", entries).map((e) => e.id)).toEqual(["df", "focus", "new", "doc"]);
    expect(score("x", "y")).toBeNull();
  });
});
