import { EditorState, type Transaction, type TransactionSpec } from "@codemirror/state";
import { history, redo, undo } from "@codemirror/commands";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../ipc";
import { commentPassage } from "../lib/comment-marks";
import { addComment, commentsFor, composeRequest, remove, startComment } from "./comments";
import { closeAll, current, openDocument } from "./editor";
import { errors } from "./errors";

// The editor view stands in as its state alone: changes go to the document's save queue, as the
// editor's own update listener sends them.
const view = vi.hoisted(() => ({
  state: null as unknown as EditorState,
  dispatch(change: TransactionSpec) {
    const tr = this.state.update(change);
    this.state = tr.state;
    if (tr.docChanged) current.value?.queue.edit(this.state.doc.toString());
  },
}));
vi.mock("../lib/comment-marks", async (actual) => ({
  ...(await actual<typeof import("../lib/comment-marks")>()),
  editorView: () => view,
  refreshComments: () => undefined,
  setCommentHooks: () => undefined,
}));

const doc = { ulid: "D1", title: "Ch1", body: "The keeper lit the lamp.", content_hash: "h0", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {} };

afterEach(async () => {
  setBridge({ invoke: async () => "h", listen: () => () => undefined });
  await closeAll();
  setBridge(null);
  errors.value = [];
});

describe("a comment that could not be stored", () => {
  it.each([
    ["its command fails", false, "the comments file is locked"],
    ["its anchor's save fails", true, "could not be saved"],
  ])("leaves no anchor behind when %s, keeping the typing since", async (_name, saveFails, shown) => {
    const writes: string[] = [];
    let onDisk = doc.body;
    let asked = false;
    let refuse: () => void = () => undefined;
    setBridge({
      invoke: async (name, args = {}) => {
        if (name === "read_document_cmd") return doc;
        if (name === "write_document_cmd") {
          const body = (args.args as { body: string }).body;
          writes.push(body);
          if (saveFails && body.includes("<!--c:")) throw { kind: "io", message: "disk full" };
          onDisk = body;
          return `h${writes.length}`;
        }
        if (name === "create_comment_cmd") {
          // The writer types on while the comment is being stored.
          view.dispatch({ changes: { from: view.state.doc.length, insert: " Gulls." } });
          asked = true;
          return new Promise((_resolve, reject) => (refuse = () => reject({ kind: "io", message: "the comments file is locked" })));
        }
        return null;
      },
      listen: () => () => undefined,
    });
    await openDocument("D1", "Ch1.md");
    view.state = EditorState.create({ doc: doc.body });

    const adding = addComment({ from: 4, to: 10 }, "Who is he?");
    if (!saveFails) await vi.waitFor(() => expect(asked).toBe(true));
    refuse();
    expect(await adding).toBe(false);

    const typed = saveFails ? "The keeper lit the lamp." : "The keeper lit the lamp. Gulls.";
    expect(view.state.doc.toString()).toBe(typed);
    expect(current.value!.queue.body).toBe(typed);
    await current.value!.queue.flush();
    expect(onDisk).toBe(typed);
    expect(errors.value.map((e) => e.message).join("\n")).toContain(shown);
  });
});

// A native side that stores what it is given; the calls it saw, by name.
function storing(calls: string[] = []) {
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push(name);
      if (name === "read_document_cmd") return { ...doc, ulid: (args as { ulid?: string }).ulid ?? doc.ulid };
      if (name === "write_document_cmd") return "h1";
      if (name === "create_comment_cmd") {
        const a = args as { nodeUlid: string; commentId: string; quote: string; text: string; author: string; at: string };
        return { id: a.commentId, node_ulid: a.nodeUlid, quote: a.quote, resolved: false, orphaned: false, thread: [{ author: a.author, text: a.text, at: a.at }] };
      }
      return null;
    },
    listen: () => () => undefined,
  });
  return calls;
}

// The editor as the writer has it: undo history, the comment passage kept along the edits.
const editorState = (text: string, from = 0, to = 0) =>
  EditorState.create({ doc: text, selection: { anchor: from, head: to }, extensions: [history(), commentPassage] });
const type = (from: number, insert: string) => view.dispatch({ changes: { from, insert } });
const undoOnce = () => undo({ state: view.state, dispatch: (tr: Transaction) => view.dispatch(tr) });
const redoOnce = () => redo({ state: view.state, dispatch: (tr: Transaction) => view.dispatch(tr) });

describe("the passage of a comment being written", () => {
  it("follows the words typed before and around it while the comment is written", async () => {
    storing();
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10); // "keeper"
    startComment();
    type(0, "Old ");
    type(view.state.doc.toString().indexOf("keeper") + 6, "'s");
    expect(await addComment(composeRequest.value!, "Who is he?")).toBe(true);
    expect(view.state.doc.toString()).toMatch(/^Old The <!--c:(\w+)-->keeper<!--\/c:\1-->'s lit the lamp\.$/);
  });

  it.each([
    ["another document is shown", () => {
      view.state = editorState("Gulls over the harbour.");
    }],
    ["its words are deleted", () => {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: "Rain." } });
    }],
  ])("is not put anywhere else when %s", async (_name, meanwhile) => {
    const calls = storing();
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10);
    startComment();
    meanwhile();
    const before = view.state.doc.toString();
    expect(await addComment(composeRequest.value!, "Who is he?")).toBe(false);
    expect(view.state.doc.toString()).toBe(before);
    expect(calls).not.toContain("create_comment_cmd");
    expect(errors.value.map((e) => e.message).join("\n")).toContain("select it again");
  });
});

// Adding and deleting a comment are not the writer's edits: undo steps over them.
describe("undo after a comment is added or deleted", () => {
  it("undoes the writer's typing and leaves the anchor where it is", async () => {
    storing();
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10);
    type(doc.body.length, " Gulls.");
    startComment();
    expect(await addComment(composeRequest.value!, "Who is he?")).toBe(true);
    const id = view.state.doc.toString().match(/<!--c:(\w+)-->/)![1]!;
    undoOnce();
    expect(view.state.doc.toString()).toBe(`The <!--c:${id}-->keeper<!--/c:${id}--> lit the lamp.`);
    redoOnce();
    expect(view.state.doc.toString()).toBe(`The <!--c:${id}-->keeper<!--/c:${id}--> lit the lamp. Gulls.`);
  });

  it("never brings a deleted comment's markers back", async () => {
    storing();
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10);
    startComment();
    expect(await addComment(composeRequest.value!, "Who is he?")).toBe(true);
    const id = view.state.doc.toString().match(/<!--c:(\w+)-->/)![1]!;
    type(view.state.doc.length, " Gulls.");
    commentsFor.value = "D1";
    await remove(id);
    expect(view.state.doc.toString()).toBe("The keeper lit the lamp. Gulls.");
    undoOnce();
    expect(view.state.doc.toString()).toBe("The keeper lit the lamp.");
  });
});
