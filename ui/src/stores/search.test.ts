import { EditorState, type TransactionSpec } from "@codemirror/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchHit } from "../commands";
import { setBridge } from "../ipc";
import { closeAll } from "./editor";
import * as s from "./search";

// The editor view stands in as its state alone, showing the open document's body.
const view = vi.hoisted(() => ({
  shown: false,
  state: null as unknown as EditorState,
  dispatch(change: TransactionSpec) {
    this.state = this.state.update(change).state;
  },
  focus() {},
}));
vi.mock("../lib/comment-marks", async (actual) => ({
  ...(await actual<typeof import("../lib/comment-marks")>()),
  editorView: () => (view.shown ? view : null),
}));

const hit = (ulid: string): SearchHit => ({ ulid, title: ulid, disk_path: `${ulid}.md`, snippet: "", rank: -1 });
const settle = () => new Promise((r) => setTimeout(r, 0));

// The index answers the documents a query's words name, so a result shows which query it answers.
let asked: string[] = [];
let body = "";
let read: string[] = [];
beforeEach(() => {
  vi.stubGlobal("requestAnimationFrame", (fn: () => void) => setTimeout(fn, 0));
  vi.stubGlobal("document", { body: { dataset: {} } });
  asked = [];
  read = [];
  setBridge({
    invoke: async (name, args = {}) => {
      if (name === "read_document_cmd") {
        read.push((args as { path: string }).path);
        view.state = EditorState.create({ doc: body });
        view.shown = true;
        return { ulid: "D1", title: "D1", body, content_hash: "h0", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {} };
      }
      if (name !== "search_documents") throw new Error(`unexpected ${name}`);
      const query = (args as { query: string }).query;
      asked.push(query);
      return query.split(/\s+/).map(hit);
    },
    listen: () => () => undefined,
  });
});

afterEach(async () => {
  s.closeSearch();
  s.setQuery("");
  await closeAll();
  view.shown = false;
  setBridge(null);
  await settle(); // the painted frame's timer
  vi.unstubAllGlobals();
});

describe("the project's results", () => {
  it("answer the text in the field after it changed in the document's find bar", async () => {
    s.openSearch("project");
    s.setQuery("cat", true);
    await settle();
    expect(s.hits.value?.map((h) => h.ulid)).toEqual(["cat"]);

    s.openSearch("document");
    s.setQuery("dog");
    s.openSearch("project");
    await settle();
    expect(s.query.value).toBe("dog");
    expect(s.hits.value?.map((h) => h.ulid)).toEqual(["dog"]);
  });

  it("are asked again when the panel opens, so they follow edits and deletions made since", async () => {
    s.openSearch("project");
    s.setQuery("cat", true);
    await settle();
    s.closeSearch();
    s.openSearch("project");
    await settle();
    expect(asked).toEqual(["cat", "cat"]);
    expect(s.searchError.value).toBeNull();
  });
});

describe("opening a hit", () => {
  it("Enter right after typing opens the first hit of the text typed, not of an earlier keystroke", async () => {
    s.openSearch("project");
    s.setQuery("c");
    s.setQuery("cat"); // within the pause that gathers a burst of keystrokes
    await settle();
    s.openFirstHit();
    await new Promise((r) => setTimeout(r, 50));
    expect(read).toEqual(["cat.md"]);
  });

  const selected = () => view.state.doc.sliceString(view.state.selection.main.from, view.state.selection.main.from + 40);
  it.each([
    [
      "selects the match its excerpt shows, not an earlier one",
      "The keeper slept. The keeper slept.\n\nLater — the keeper climbed the lighthouse, slowly.",
      "…Later — the <b>keeper</b> climbed the <b>lighthouse</b>, slowly.",
      "keeper climbed the lighthouse, slowly.",
    ],
    ["with escaped text in the excerpt", "a & b keeper. a &amp; keeper <x>", "a &amp;amp; <b>keeper</b> &lt;x&gt;", "keeper <x>"],
    ["the first match when the text changed since the excerpt", "The keeper slept.", "The old <b>keeper</b> slept…", "keeper slept."],
  ])("%s", async (_name, text, snippet, want) => {
    body = text;
    s.setQuery("keeper lighthouse");
    await s.openHit({ ...hit("D1"), snippet });
    expect(selected()).toBe(want);
    expect(view.state.selection.main.to - view.state.selection.main.from).toBe("keeper".length);
  });
});
