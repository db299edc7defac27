import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../ipc";
import type { ProjectMeta } from "../commands";
import { current, type Session } from "./editor";
import { project } from "./project";
import { projectMeta } from "./projectMeta";
import { followWordTarget, manuscriptBase } from "./wordTarget";

// A native side counting `words` for the manuscript; the test sends its events.
function nativeSide(words: () => number) {
  const counts: string[] = [];
  const handlers = new Map<string, ((p: unknown) => void)[]>();
  setBridge({
    invoke: async (name, args = {}) => {
      if (name !== "home_project_quick_stats_cmd") throw `unexpected ${name}`;
      counts.push(String(args.path));
      return { wordCount: words(), documentCount: 1 };
    },
    listen: (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => undefined;
    },
  });
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  return { counts, emit };
}

const session = (path: string, saved: string) =>
  ({ ulid: path, path, startWords: 0, queue: { body: saved, savedBody: saved, saving: false } }) as unknown as Session;

afterEach(() => {
  vi.useRealTimers();
  setBridge(null);
  project.value = null;
  projectMeta.value = null;
  current.value = null;
});

describe("the manuscript's count for the word target", () => {
  it("counts the files only with a target, again after another file changes, not after the shown one's saves", async () => {
    vi.useFakeTimers();
    let words = 100;
    const n = nativeSide(() => words);
    followWordTarget();
    current.value = session("a.md", "one two");
    project.value = { root: "/P", name: "P" } as never;
    await vi.advanceTimersByTimeAsync(2000);
    expect(n.counts).toEqual([]);

    projectMeta.value = { word_target: 1000 } as ProjectMeta;
    await vi.advanceTimersByTimeAsync(2000);
    expect(n.counts).toEqual(["/P"]);
    expect(manuscriptBase.value).toEqual({ words: 100, refs: new Map([["a.md", 2]]) });

    // The shown document's own save: its typing is already counted from its reference.
    n.emit("document-changed", { path: "a.md", new_hash: "h2" });
    await vi.advanceTimersByTimeAsync(2000);
    expect(n.counts.length).toBe(1);

    // Another file written from outside: counted again.
    words = 140;
    n.emit("document-changed", { path: "b.md", new_hash: "h3" });
    await vi.advanceTimersByTimeAsync(2000);
    expect(n.counts.length).toBe(2);
    expect(manuscriptBase.value?.words).toBe(140);

    // Without a target nothing is counted or shown.
    projectMeta.value = { word_target: null } as ProjectMeta;
    await vi.advanceTimersByTimeAsync(2000);
    expect(manuscriptBase.value).toBeNull();
    expect(n.counts.length).toBe(2);
  });
});
