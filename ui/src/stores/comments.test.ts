import { EditorState, type TransactionSpec } from "@codemirror/state";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../ipc";
import { addComment } from "./comments";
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
vi.mock("../lib/comment-marks", () => ({ editorView: () => view, refreshComments: () => undefined, setCommentHooks: () => undefined }));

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
