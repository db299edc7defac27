import { describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { closeAll, current, openDocument } from "./editor";
import { countStatistics, progress, stats } from "./statistics";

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

describe("counting the statistics", () => {
  it("counts the typing on the screen: it is saved before the files are counted", async () => {
    const disk = { body: "Two words.\n" };
    const names: string[] = [];
    setBridge({
      invoke: async (name, args = {}) => {
        names.push(name);
        if (name === "read_document_cmd")
          return {
            ulid: "D", title: "Scene", synopsis: null, language: null, label: null, status: null, notes: null,
            keywords: [], target: null, deadline: null, extra: {}, body: disk.body, content_hash: "h0",
          };
        if (name === "write_document_cmd") {
          disk.body = (args.args as { body: string }).body;
          return "h1";
        }
        if (name === "project_statistics_cmd") return { wordCount: disk.body.trim().split(/\s+/).length };
        throw `unexpected ${name}`;
      },
      listen: () => () => undefined,
    });
    await openDocument("D", "Scene.md");
    current.value!.queue.edit("Now there are five words.\n");
    await countStatistics();
    expect(stats.value?.wordCount).toBe(5);
    expect(names).toEqual(["read_document_cmd", "write_document_cmd", "project_statistics_cmd"]);
    await closeAll();
    current.value = null;
    setBridge(null);
  });
});
