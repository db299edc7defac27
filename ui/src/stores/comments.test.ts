import { EditorState, type Transaction, type TransactionSpec } from "@codemirror/state";
import { history, redo, undo } from "@codemirror/commands";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../ipc";
import { commentPassage } from "../lib/comment-marks";
import type { Comment } from "../commands";
import { addComment, comments, commentsFor, composeRequest, loadComments, remove, reveal, startComment, syncOrphans } from "./comments";
import { chooseInConflict, closeAll, conflict, current, openDocument } from "./editor";
import { errors } from "./errors";
import { inspectorOpen } from "./settings";

// The editor view stands in as its state alone: changes go to the document's save queue, as the
// editor's own update listener sends them. It draws nothing, as the editor draws no line out of view.
const view = vi.hoisted(() => ({
  state: null as unknown as EditorState,
  dom: { querySelector: () => null },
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

// A native side keeping each document's comments as the store does (the first of an id acted
// on, an unknown id not found), a file holding the document's text, and the calls it saw.
function nativeSide(file: { body: string }, stored: Comment[] = []) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const notFound = (id: unknown) => Promise.reject({ kind: "not_found", message: `Comment not found: ${String(id)}` });
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      const a = args as Record<string, string & boolean>;
      switch (name) {
        case "read_document_cmd":
          return { ...doc, body: file.body };
        case "write_document_cmd":
          file.body = (args.args as { body: string }).body;
          return `h${calls.length}`;
        case "list_comments_cmd":
          return structuredClone(stored);
        case "create_comment_cmd": {
          const c = { id: a.commentId, node_ulid: a.nodeUlid, quote: a.quote, resolved: false, orphaned: false, thread: [{ author: a.author, text: a.text, at: a.at }] };
          stored.push(c);
          return structuredClone(c);
        }
        case "set_comment_orphaned_cmd": {
          const c = stored.find((x) => x.id === a.commentId);
          if (!c) return notFound(a.commentId);
          c.orphaned = a.orphaned;
          return null;
        }
      }
      return null;
    },
    listen: () => () => undefined,
  });
  return calls;
}

const stored = (id: string, quote: string): Comment => ({
  id,
  node_ulid: "D1",
  quote,
  resolved: false,
  orphaned: false,
  thread: [{ author: "Ann", text: "Why?", at: "2026-01-01T00:00:00Z" }],
});

// The project folder synchronised by another program: the document and its comments change
// together on disk, and the text shown is the one read again.
describe("comments changed on disk along with the document", () => {
  it.each([
    ["deleted there", [stored("A", "keeper")], "The <!--c:A-->keeper<!--/c:A--> lit the lamp.", [], "The keeper lit the lamp.", []],
    ["added there", [], "The keeper lit the lamp.", [stored("B", "lamp")], "The keeper lit the <!--c:B-->lamp<!--/c:B-->.", ["B"]],
  ])("a comment %s is shown as the store now holds it, without an error", async (_name, before, text, after, changed, shown) => {
    const store = structuredClone(before);
    nativeSide({ body: text }, store);
    await openDocument("D1", "Ch1.md");
    await loadComments("D1");
    expect(comments.value.map((c) => c.id)).toEqual(before.map((c) => c.id));
    store.splice(0, store.length, ...structuredClone(after));
    await syncOrphans("D1", changed);
    expect(errors.value.map((e) => e.message)).toEqual([]);
    expect(comments.value.map((c) => c.id)).toEqual(shown);
    expect(comments.value.every((c) => !c.orphaned)).toBe(true);
  });
});

// Clicking a comment goes to its passage, drawn on screen or not: the editor draws only the
// lines in view, and a long chapter's later comments lie beyond them.
describe("going to a comment's passage", () => {
  it("puts the caret at the passage far down a long text", async () => {
    const text = `${"Waves.\n".repeat(2000)}The <!--c:A-->keeper<!--/c:A--> lit the lamp.`;
    nativeSide({ body: text }, [stored("A", "keeper")]);
    await openDocument("D1", "Ch1.md");
    view.state = editorState(text);
    reveal("A");
    expect(view.state.selection.main.head).toBe(text.indexOf("<!--c:A-->"));
  });
});

// A save refused because the file changed meanwhile: the native side may already have merged the
// writer's text, anchor and all, into the file. The comment is stored with its anchor, whichever
// text the writer keeps: no anchor is left in a file without its comment.
describe("a comment added while the file changed on disk", () => {
  it("is stored, its anchor kept in the writer's text", async () => {
    const file = { body: doc.body };
    const calls = nativeSide(file);
    let refused = false;
    setBridge({
      invoke: async (name, args = {}) => {
        if (name === "write_document_cmd") {
          if (refused) return "h10";
          refused = true;
          // The outside edit and the writer's anchor, merged and written by the native side.
          file.body = `${(args.args as { body: string }).body}\nGulls.`;
          throw { kind: "conflict", message: "Write conflict: expected hash h0, got h9", details: { expected: "h0", actual: "h9" } };
        }
        calls.push({ name, args });
        if (name === "read_document_cmd") return { ...doc, body: file.body, content_hash: "h9" };
        if (name === "create_comment_cmd") {
          const a = args as Record<string, string>;
          return { id: a.commentId, node_ulid: a.nodeUlid, quote: a.quote, resolved: false, orphaned: false, thread: [] };
        }
        return null;
      },
      listen: () => () => undefined,
    });
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10);
    startComment();
    await addComment(composeRequest.value!, "Who is he?");
    const inFile = file.body.match(/<!--c:(\w+)-->/)?.[1];
    expect(inFile).toBeDefined();
    expect(calls.filter((c) => c.name === "create_comment_cmd").map((c) => c.args.commentId)).toEqual([inFile]);
    expect(view.state.doc.toString()).toContain(`<!--c:${inFile}-->keeper<!--/c:${inFile}-->`);
    await vi.waitFor(() => expect(conflict.value).not.toBeNull());
    await chooseInConflict("theirs");
  });
});

// The field for a new comment is in the inspector: Add Comment (its shortcut, the menu) shows
// the inspector when the writer had hidden it, or nothing at all would come up.
describe("adding a comment with the inspector hidden", () => {
  it("shows the inspector with the field", async () => {
    storing();
    await openDocument("D1", "Ch1.md");
    view.state = editorState(doc.body, 4, 10);
    inspectorOpen.value = false;
    startComment();
    expect(composeRequest.value).toEqual({ from: 4, to: 10 });
    expect(inspectorOpen.value).toBe(true);
  });
});
