// Saves, failed and in conflict, against a stand-in bridge whose files check the expected hash as
// the store does.
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { errors } from "./errors";
import { chooseInConflict, closeAll, closeForPathChange, conflict, current, documentChanged, editMeta, openDocument, restoreSetAside } from "./editor";

function bridge(failWrites = false, failReads = { on: false }) {
  const files = new Map<string, { body: string; hash: string; meta: Record<string, unknown> }>();
  let n = 0;
  const put = (path: string, body: string, meta: Record<string, unknown> = {}) => {
    const hash = `h${++n}`;
    files.set(path, { body, hash, meta: { ...files.get(path)?.meta, ...meta } });
    return hash;
  };
  setBridge({
    invoke(name, args) {
      const a = args as { path?: string; args?: { path: string; body: string; expected_hash: string; meta: Record<string, unknown> } };
      if (name === "read_document_cmd") {
        if (failReads.on) return Promise.reject({ kind: "io", message: "Permission denied" });
        const f = files.get(a.path!)!;
        return Promise.resolve({
          ulid: a.path, title: a.path, synopsis: null, language: null, label: null, status: null, notes: null,
          keywords: [], target: null, deadline: null, extra: {}, ...f.meta, body: f.body, content_hash: f.hash,
        });
      }
      if (name === "write_document_cmd") {
        const w = a.args!;
        const f = files.get(w.path)!;
        if (failWrites) return Promise.reject({ kind: "io", message: "No space left on device" });
        if (w.expected_hash !== f.hash)
          return Promise.reject({ kind: "conflict", message: "Document was modified externally since last read", details: { expected: w.expected_hash, actual: f.hash } });
        return Promise.resolve(put(w.path, w.body, w.meta));
      }
      return Promise.resolve(null);
    },
    listen: () => () => undefined,
  });
  return { files, put };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

afterEach(async () => {
  conflict.value = null;
  setBridge({ invoke: () => Promise.resolve("h9"), listen: () => () => undefined });
  await closeAll();
  setBridge(null);
});

describe("save conflicts", () => {
  it("two documents in conflict at once each get the dialog in turn, and both texts are written", async () => {
    const b = bridge();
    b.put("A.md", "a old");
    b.put("B.md", "b old");
    await openDocument("A.md", "A.md");
    const a = current.value!;
    await openDocument("B.md", "B.md");
    const bs = current.value!;
    // Typing in both (the first one's save still to come), then an outside program writes both.
    a.queue.edit("a mine");
    bs.queue.edit("b mine");
    const ha = b.put("A.md", "a theirs");
    const hb = b.put("B.md", "b theirs");
    await Promise.all([documentChanged("A.md", ha), documentChanged("B.md", hb)]);
    await settle();
    const first = conflict.value?.ulid;
    expect(first).toBeDefined();
    await chooseInConflict("mine");
    await settle();
    const second = conflict.value?.ulid;
    expect(second, "the other document's conflict waits for its own choice").toBeDefined();
    expect(second).not.toBe(first);
    await chooseInConflict("mine");
    await settle();
    expect(conflict.value).toBeNull();
    expect(b.files.get("A.md")!.body).toBe("a mine");
    expect(b.files.get("B.md")!.body).toBe("b mine");
    expect([a.queue.state.kind, bs.queue.state.kind]).toEqual(["saved", "saved"]);
  });

  it("an outside edit of other metadata keeps the writer's unsaved metadata, without a dialog", async () => {
    const b = bridge();
    b.put("C.md", "same words", { synopsis: null, label: null });
    await openDocument("C.md", "C.md");
    const s = current.value!;
    editMeta({ synopsis: "Anna waits" }); // typed in the inspector, its save still to come
    const h = b.put("C.md", "same words", { label: "blue" }); // another program sets the label
    await documentChanged("C.md", h);
    await settle();
    expect(conflict.value).toBeNull();
    expect(b.files.get("C.md")!.meta).toMatchObject({ synopsis: "Anna waits", label: "blue" });
    expect(s.queue.meta).toMatchObject({ synopsis: "Anna waits", label: "blue" });
    expect(s.queue.state.kind).toBe("saved");
  });
});

describe("the conflict dialog's choices and the metadata", () => {
  // The writer typed words and a synopsis; another program wrote other words and a label.
  it.each([
    ["mine", "my words"],
    ["theirs", "their words"],
    ["merge", "merged words"],
  ] as const)("%s keeps the synopsis typed and the label set outside", async (choice, body) => {
    const b = bridge();
    b.put("D.md", "old words", { synopsis: null, label: null });
    await openDocument("D.md", "D.md");
    const s = current.value!;
    s.queue.edit("my words");
    editMeta({ synopsis: "Anna waits" });
    const h = b.put("D.md", "their words", { label: "blue" });
    await documentChanged("D.md", h);
    await settle();
    expect(conflict.value?.ulid).toBe("D.md");
    await chooseInConflict(choice, "merged words");
    await settle();
    expect(b.files.get("D.md")).toMatchObject({ body, meta: { synopsis: "Anna waits", label: "blue" } });
    expect(s.queue.state.kind).toBe("saved");
  });
});

describe("the conflict dialog's choices when both changed one field", () => {
  // The writer typed words, a synopsis and the label red; another program wrote other words, the
  // label blue and a status. Only the label is the writer's to choose; the rest is kept.
  it.each([
    ["mine", "my words", "red"],
    ["theirs", "their words", "blue"],
    ["merge", "merged words", "red"],
  ] as const)("%s keeps the synopsis typed and the status set outside", async (choice, body, label) => {
    const b = bridge();
    b.put("F.md", "old words", { synopsis: null, label: null, status: null });
    await openDocument("F.md", "F.md");
    const s = current.value!;
    s.queue.edit("my words");
    editMeta({ synopsis: "Anna waits", label: "red" });
    const h = b.put("F.md", "their words", { label: "blue", status: "draft" });
    await documentChanged("F.md", h);
    await settle();
    expect(conflict.value?.ulid).toBe("F.md");
    await chooseInConflict(choice, "merged words");
    await settle();
    expect(b.files.get("F.md")).toMatchObject({ body, meta: { synopsis: "Anna waits", label, status: "draft" } });
    expect(s.queue.state.kind).toBe("saved");
  });
});

describe("the file's text chosen but unreadable", () => {
  it("brings the dialog back, the writer's text still unsaved", async () => {
    const reads = { on: false };
    const b = bridge(false, reads);
    b.put("F.md", "old");
    await openDocument("F.md", "F.md");
    const s = current.value!;
    s.queue.edit("my words");
    await documentChanged("F.md", b.put("F.md", "their words"));
    await settle();
    expect(conflict.value?.ulid).toBe("F.md");
    reads.on = true;
    await chooseInConflict("theirs");
    await settle();
    expect(conflict.value?.ulid, "the writer can still choose").toBe("F.md");
    reads.on = false;
    await chooseInConflict("mine");
    await settle();
    expect(b.files.get("F.md")!.body).toBe("my words");
    expect(s.queue.state.kind).toBe("saved");
  });
});

describe("texts set aside by conflict choices", () => {
  it("a second conflict in one document keeps the text the first set aside", async () => {
    const b = bridge();
    b.put("E.md", "first");
    await openDocument("E.md", "E.md");
    const s = current.value!;
    const conflictWith = async (mine: string, theirs: string) => {
      s.queue.edit(mine);
      await documentChanged("E.md", b.put("E.md", theirs));
      await settle();
      expect(conflict.value?.ulid).toBe("E.md");
    };
    await conflictWith("my first words", "their first words");
    await chooseInConflict("theirs"); // the writer's words set aside
    await settle();
    await conflictWith("my second words", "their second words");
    await chooseInConflict("mine"); // the file's words set aside
    await settle();
    const seen = new Set<string>();
    for (let i = 0; i < 3; i++) {
      restoreSetAside("E.md");
      seen.add(s.queue.body);
    }
    expect([...seen]).toEqual(expect.arrayContaining(["my first words", "their second words", "my second words"]));
  });
});

describe("the merge saved", () => {
  it("keeps both texts it replaced recoverable", async () => {
    const b = bridge();
    b.put("G.md", "old");
    await openDocument("G.md", "G.md");
    const s = current.value!;
    s.queue.edit("my words");
    await documentChanged("G.md", b.put("G.md", "their words"));
    await settle();
    await chooseInConflict("merge", "my words, trimmed");
    await settle();
    expect(b.files.get("G.md")!.body).toBe("my words, trimmed");
    const seen = new Set<string>();
    for (let i = 0; i < 3; i++) {
      restoreSetAside("G.md");
      seen.add(s.queue.body);
    }
    expect([...seen]).toEqual(expect.arrayContaining(["my words", "their words"]));
  });
});

describe("switching document", () => {
  it("tells the writer when the document left could not be saved", async () => {
    const b = bridge(true);
    b.put("A.md", "a old");
    b.put("B.md", "b old");
    await openDocument("A.md", "A.md");
    const a = current.value!;
    a.queue.edit("a typed just now");
    errors.value = [];
    await openDocument("B.md", "B.md");
    expect(current.value!.ulid).toBe("B.md");
    expect(a.queue.body).toBe("a typed just now"); // kept, and retried
    expect(errors.value.map((e) => e.message)).toEqual([expect.stringContaining("No space left on device")]);
    expect(errors.value[0]!.message).toContain("A.md");
  });

  it("reads the next document while the one left is still being saved, and shows it once that save is done", async () => {
    const files = new Map([["A.md", "a old"], ["B.md", "b text"]]);
    const calls: string[] = [];
    let release = () => undefined as void;
    setBridge({
      invoke(name, args) {
        const a = args as { path?: string; args?: { path: string; body: string } };
        calls.push(`${name} ${a.path ?? a.args?.path}`);
        if (name === "read_document_cmd") {
          return Promise.resolve({ ulid: a.path, title: a.path, synopsis: null, language: null, label: null, status: null, notes: null,
            keywords: [], target: null, deadline: null, extra: {}, body: files.get(a.path!)!, content_hash: `h ${a.path}` });
        }
        if (name === "write_document_cmd") {
          const w = a.args!;
          return new Promise((resolve) => (release = () => (files.set(w.path, w.body), resolve(`h ${w.body}`))));
        }
        return Promise.resolve(null);
      },
      listen: () => () => undefined,
    });
    await openDocument("A.md", "A.md");
    current.value!.queue.edit("a typed just now");
    const opening = openDocument("B.md", "B.md");
    await settle();
    const shownBefore = current.value!.ulid;
    release();
    expect(calls.slice(-2).sort(), "both under way at once").toEqual(["read_document_cmd B.md", "write_document_cmd A.md"]);
    expect(shownBefore, "shown only once the text left is saved").toBe("A.md");
    await opening;
    expect(current.value!.ulid).toBe("B.md");
    expect(current.value!.queue.body).toBe("b text");
    expect(files.get("A.md")).toBe("a typed just now");
  });
});

describe("a rename or move refused because a text could not be saved", () => {
  it("leaves the document shown open, however the documents under it are ordered", async () => {
    const b = bridge(true);
    b.put("A.md", "a old");
    b.put("B.md", "b old");
    await openDocument("B.md", "B.md");
    current.value!.queue.edit("b typed just now"); // its save fails: nothing may move
    await openDocument("A.md", "A.md");
    for (const order of [["A.md", "B.md"], ["B.md", "A.md"]]) {
      expect(await closeForPathChange(order)).toBe(false);
      await settle();
      expect(current.value?.ulid, `closing ${order.join(", ")}`).toBe("A.md");
    }
  });
});

// The watcher reads a file some time after it hears of its change, and announces the hash it
// read: a change heard just before one of our saves (the new document's own file being made) is
// announced while that save is under way, or after its reply. The stand-in files hash their
// content and give the body back with its final line break, as the real files do.
describe("an announcement of the file as it was before our save", () => {
  function contentBridge() {
    const files = new Map<string, string>();
    let gate: Promise<void> = Promise.resolve();
    const hashOf = (body: string) => `h:${body}`;
    setBridge({
      async invoke(name, args) {
        const a = args as { path?: string; args?: { path: string; body: string; expected_hash: string } };
        if (name === "read_document_cmd") {
          const body = files.get(a.path!)!;
          return { ulid: a.path, title: a.path, synopsis: null, language: null, label: null, status: null, notes: null,
            keywords: [], target: null, deadline: null, extra: {}, body: body === "" || body.endsWith("\n") ? body : `${body}\n`, content_hash: hashOf(body) };
        }
        if (name === "write_document_cmd") {
          const w = a.args!;
          await gate;
          if (w.expected_hash !== hashOf(files.get(w.path)!)) return Promise.reject({ kind: "conflict", message: "Document was modified externally since last read" });
          files.set(w.path, w.body);
          return hashOf(w.body);
        }
        return null;
      },
      listen: () => () => undefined,
    });
    return { files, hashOf, hold: () => { let open = () => undefined as void; gate = new Promise((r) => (open = r)); return open; } };
  }

  const typed = "The keeper lit the lamp at dusk.";

  it.each(["while the save is under way", "after the save's reply"] as const)("%s leaves the writer's text as typed", async (when) => {
    const b = contentBridge();
    b.files.set("N.md", "");
    await openDocument("N.md", "N.md");
    const s = current.value!;
    const before = b.hashOf("");
    s.queue.edit(typed);
    const release = b.hold();
    const saving = s.queue.flush();
    let heard: Promise<void> = Promise.resolve();
    if (when === "while the save is under way") heard = documentChanged("N.md", before);
    release();
    await saving;
    if (when === "after the save's reply") heard = documentChanged("N.md", before);
    await heard;
    await settle();
    expect(b.files.get("N.md")).toBe(typed);
    expect(s.queue.body).toBe(typed);
    expect(s.queue.state.kind).toBe("saved");
  });

  it("a file another program put back to the text before our save is still taken", async () => {
    const b = contentBridge();
    b.files.set("R.md", "Old words.\n");
    await openDocument("R.md", "R.md");
    const s = current.value!;
    s.queue.edit(`${typed}\n`);
    await s.queue.flush();
    b.files.set("R.md", "Old words.\n");
    await documentChanged("R.md", b.hashOf("Old words.\n"));
    await settle();
    expect(s.queue.body).toBe("Old words.\n");
    expect(s.queue.state.kind).toBe("saved");
  });
});
