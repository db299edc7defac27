import { afterEach, describe, expect, it } from "vitest";
import type { BinderNode, ProjectStatistics, StatsScope } from "../commands";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder } from "./binder";
import { closeAll, current, openDocument } from "./editor";
import { project } from "./openProject";
import { chosenDocs, countStatistics, openStatistics, percentReached, readingTime, progress, progressNote, stats, statsBusy, statsError, statsOpen, statsScope } from "./statistics";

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

describe("the share of the target reached", () => {
  // Whole percents, never rounded up; a fraction's float error must not take one off.
  it.each([
    [29_000, 100_000, 29],
    [57, 100, 57],
    [99_999, 100_000, 99],
    [0, 100, 0],
    [150, 100, 100],
  ])("%i of %i words is %i percent", (words, target, want) => {
    expect(percentReached(words, target)).toBe(want);
  });
});

describe("the reading time", () => {
  afterEach(() => void (locale.value = "en"));
  // Under a minute in seconds, else to the nearest minute.
  it.each([
    [0, "0 s"],
    [59, "59 s"],
    [89, "1 min"],
    [90, "2 min"],
    [119, "2 min"],
    [3569, "59 min"],
    [3570, "1 h 0 min"],
    [5399, "1 h 30 min"],
    [45_296, "12 h 35 min"],
  ])("%i seconds read as %s", (seconds, want) => {
    expect(readingTime(seconds)).toBe(want);
  });
});

describe("the line under the progress bar", () => {
  const today = new Date(2027, 0, 10, 15, 30);
  afterEach(() => void (locale.value = "en"));
  it.each([
    ["en", 999, 1000, "2027-01-11", "1 word a day to meet the deadline in 1 day"],
    ["en", 0, 3000, "2027-01-12", "1,500 words a day to meet the deadline in 2 days"],
    ["es", 999, 1000, "2027-01-11", "1 palabra al día para cumplir el plazo en 1 día"],
    ["es", 0, 30000, "2027-01-12", "15.000 palabras al día para cumplir el plazo en 2 días"],
    ["en", 10, 100, "2027-01-09", "The deadline passed 1 day ago"],
    ["en", 100, 100, "2027-01-09", "Target reached"],
    ["es", 10, 100, "2027-01-10", "El plazo vence hoy"],
    ["en", 10, 100, null, null],
  ] as const)("%s: %i of %i words, due %s", (lang, words, target, deadline, want) => {
    locale.value = lang;
    expect(progressNote(progress(words, target, deadline, today))).toBe(want);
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

describe("the figures belong to what was asked", () => {
  const figures = (words: number, selection = false) => ({ scopeIsSelection: selection, wordCount: words }) as ProjectStatistics;
  const node = (ulid: string): BinderNode => ({
    ulid, kind: "document", title: ulid, parent_ulid: null, order: 0, trashed: false, disk_path: `${ulid}.md`, scope: "manuscript",
  });
  // A bridge whose statistics answers wait until the test lets them go, in order.
  function pending() {
    const asked: { scope: StatsScope; answer: (r: unknown) => void; fail: (e: unknown) => void }[] = [];
    setBridge({
      invoke: (name, args = {}) => {
        if (name !== "project_statistics_cmd") return Promise.reject(`unexpected ${name}`);
        return new Promise((answer, fail) => asked.push({ scope: args.scope as StatsScope, answer, fail }));
      },
      listen: () => () => undefined,
    });
    return asked;
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));
  afterEach(() => {
    setBridge(null);
    project.value = null;
    binder.value = tree.emptyTree();
    statsOpen.value = false;
    statsScope.value = "whole";
    chosenDocs.value = new Set();
    stats.value = null;
    statsError.value = null;
  });

  it.each([
    ["another project opens", () => (project.value = { root: "/b", name: "B" })],
    ["the project closes", () => (project.value = null)],
  ])("when %s, the last project's figures, choice and open dialog go, and its late answer is dropped", async (_n, leave) => {
    const asked = pending();
    project.value = { root: "/a", name: "A" };
    binder.value = tree.fromListing([node("A1")]);
    statsScope.value = "documents";
    chosenDocs.value = new Set(["A1"]);
    openStatistics();
    await settle();
    asked[0]!.answer(figures(10, true));
    await settle();
    expect(stats.value?.wordCount).toBe(10);
    const late = countStatistics();
    await settle();
    leave();
    asked[1]!.answer(figures(99, true));
    await late;
    expect([stats.value, statsBusy.value, statsOpen.value, statsScope.value, chosenDocs.value.size]).toEqual([null, false, false, "whole", 0]);
  });

  it("a count that fails shows why, and no figures of an earlier count", async () => {
    const asked = pending();
    project.value = { root: "/a", name: "A" };
    const first = countStatistics();
    await settle();
    asked[0]!.answer(figures(10));
    await first;
    statsScope.value = "documents";
    const second = countStatistics();
    await settle();
    asked[1]!.fail({ kind: "internal", message: "project.json: bad JSON" });
    await second;
    expect([stats.value, statsError.value, statsBusy.value]).toEqual([null, "project.json: bad JSON", false]);
  });

  it("a chosen document that has left the binder is not counted", async () => {
    const asked = pending();
    project.value = { root: "/a", name: "A" };
    binder.value = tree.fromListing([node("A1"), node("A2")]);
    statsScope.value = "documents";
    chosenDocs.value = new Set(["A1", "A2"]);
    binder.value = tree.fromListing([node("A1"), { ...node("A2"), trashed: true }]);
    const done = countStatistics();
    await settle();
    expect(asked[0]!.scope).toEqual({ kind: "documents", ulids: ["A1"] });
    asked[0]!.answer(figures(3, true));
    await done;
  });
});
