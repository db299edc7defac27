// A rename or move of the open document (or of its folder) against a stand-in bridge: the text
// is saved first, the command runs, and the document opens again at its new path; no read or
// write goes to a path the command is moving away.
import { afterEach, describe, expect, it } from "vitest";
import type { BinderNode } from "../commands";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, createNode, duplicate, followBinderEvents, listed, loadBinder, move, moveAmongSiblings, rename, resetBinder, restore, selected, trash } from "./binder";
import { errors } from "./errors";
import { closeAll, current, openDocument } from "./editor";

const folder: BinderNode = { ulid: "F", kind: "folder", title: "Part", parent_ulid: null, order: 0, trashed: false, disk_path: "Part", scope: "manuscript" };
const doc: BinderNode = { ulid: "D", kind: "document", title: "One", parent_ulid: "F", order: 0, trashed: false, disk_path: "Part/One.md", scope: "manuscript" };
const other: BinderNode = { ulid: "G", kind: "folder", title: "Other", parent_ulid: null, order: 1, trashed: false, disk_path: "Other", scope: "manuscript" };

function bridge() {
  const calls: string[] = [];
  const files = new Map([["Part/One.md", "text"]]);
  const reply = (body: string) => ({
    ulid: "D", title: "One", synopsis: null, language: null, label: null, status: null, notes: null,
    keywords: [], target: null, deadline: null, extra: {}, body, content_hash: `h-${body}`,
  });
  const moveFile = (from: string, to: string) => {
    for (const [p, b] of [...files]) {
      if (p === from || p.startsWith(from + "/")) {
        files.delete(p);
        files.set(to + p.slice(from.length), b);
      }
    }
  };
  setBridge({
    invoke(name, args) {
      const a = args as Record<string, any>;
      calls.push(`${name} ${a.path ?? a.args?.path ?? a.ulid ?? ""}`);
      if (name === "read_document_cmd") {
        const b = files.get(a.path);
        return b === undefined ? Promise.reject({ kind: "io", message: "No such file or directory" }) : Promise.resolve(reply(b));
      }
      if (name === "write_document_cmd") {
        if (!files.has(a.args.path)) return Promise.reject({ kind: "io", message: "No such file or directory" });
        files.set(a.args.path, a.args.body);
        return Promise.resolve(`h-${a.args.body}`);
      }
      if (name === "rename_node") {
        moveFile("Part", a.newTitle);
        return Promise.resolve({ ...folder, title: a.newTitle, disk_path: a.newTitle });
      }
      if (name === "move_node") {
        moveFile("Part/One.md", "Other/One.md");
        return Promise.resolve({ ulid: "D", old_disk_path: "Part/One.md", new_disk_path: "Other/One.md" });
      }
      if (name === "duplicate_node_cmd") {
        // The copy is made from the source file as it is on disk.
        files.set("Part/One (copy).md", files.get("Part/One.md")!);
        return Promise.resolve("C");
      }
      if (name === "list_binder_meta") return Promise.resolve([folder, doc, { ...doc, ulid: "C", title: "One (copy)", order: 1, disk_path: "Part/One (copy).md" }]);
      return Promise.resolve(null);
    },
    listen: () => () => undefined,
  });
  return { calls, files };
}

afterEach(async () => {
  await closeAll();
  setBridge(null);
});

describe("the open document when its path changes", () => {
  it.each([
    ["its folder is renamed", () => rename("F", "Book"), "Book/One.md"],
    ["it is moved", () => move("D", "G", 0), "Other/One.md"],
  ])("%s: saved first, then open at its new path", async (_what, act, newPath) => {
    const b = bridge();
    binder.value = tree.fromListing([folder, doc, other]);
    await openDocument("D", "Part/One.md");
    current.value!.queue.edit("typed before");
    await act();
    await new Promise((r) => setTimeout(r, 10));
    expect(b.files.get(newPath)).toBe("typed before");
    expect(current.value?.ulid).toBe("D");
    expect(current.value?.path).toBe(newPath);
    const at = b.calls.findIndex((c) => c.startsWith("rename_node") || c.startsWith("move_node"));
    expect(b.calls.indexOf("write_document_cmd Part/One.md")).toBeLessThan(at);
    expect(b.calls.slice(at).filter((c) => c.includes("Part/One.md"))).toEqual([]);
  });
});

describe("duplicating the open document", () => {
  it("copies the text on the screen, typing not yet saved included", async () => {
    const b = bridge();
    binder.value = tree.fromListing([folder, doc, other]);
    await openDocument("D", "Part/One.md");
    current.value!.queue.edit("typed before");
    await duplicate("D");
    expect(b.files.get("Part/One (copy).md")).toBe("typed before");
    expect(selected.value).toBe("C");
    expect(binder.value.children.get("F")).toEqual(["D", "C"]);
  });
});

describe("moving a node past its sibling (Ctrl+Up, Ctrl+Down)", () => {
  // Three documents at the top and one in the folder: the move goes through move_node with the
  // slot a drop past the sibling gives; at either end of its list nothing is sent.
  const at = (ulid: string, order: number, parent: string | null = null): BinderNode =>
    ({ ...doc, ulid, title: ulid, parent_ulid: parent, order, disk_path: `${ulid}.md` });
  it.each([
    ["B up", "B", true, "B null 0"],
    ["B down", "B", false, "B null 2"],
    ["A up, the first", "A", true, null],
    ["C down, past the folder", "C", false, "C null 3"],
    ["the folder down, the last", "F", false, null],
    ["the folder's only child", "D", true, null],
  ])("%s", async (_what, ulid, up, sent) => {
    const moves: string[] = [];
    setBridge({
      invoke(name, args) {
        const a = args as Record<string, any>;
        if (name === "move_node") {
          moves.push(`${a.ulid} ${a.newParentUlid} ${a.newOrder}`);
          return Promise.resolve({ ulid: a.ulid, old_disk_path: `${a.ulid}.md`, new_disk_path: `${a.ulid}.md` });
        }
        return Promise.resolve(null);
      },
      listen: () => () => undefined,
    });
    binder.value = tree.fromListing([at("A", 0), at("B", 1), at("C", 2), { ...folder, order: 3 }, at("D", 0, "F")]);
    await moveAmongSiblings(ulid, up);
    expect(moves).toEqual(sent === null ? [] : [sent]);
  });
});

describe("a project's listing", () => {
  // Until the listing has come the tree is empty without the project being so: the binder says
  // "no documents yet" only once it is listed. A listing refused leaves it unlisted, its error shown.
  it.each([
    ["comes", () => Promise.resolve([folder, doc]), true, 2, 0],
    ["is refused", () => Promise.reject({ kind: "io", message: "the index is locked" }), false, 0, 1],
  ])("%s", async (_what, reply, listedAfter, nodes, shown) => {
    setBridge({ invoke: (name) => (name === "list_binder_meta" ? reply() : Promise.resolve(null)), listen: () => () => undefined });
    errors.value = [];
    binder.value = tree.fromListing([other]);
    resetBinder();
    const loading = loadBinder();
    expect(listed.value).toBe(false);
    await loading;
    expect(listed.value).toBe(listedAfter);
    expect(binder.value.nodes.size).toBe(nodes);
    expect(errors.value.length).toBe(shown);
  });
});

describe("the open document renamed by another program", () => {
  const moved = { ...doc, title: "Outside", disk_path: "Part/Outside.md" };
  const folderMoved = { ...folder, title: "Book", disk_path: "Book" };
  it.each([
    ["the document renamed", "Part/Outside.md", [{ ulid: "D" }], [moved]],
    ["its folder renamed", "Book/One.md", [{ ulid: "F" }], [folderMoved, { ...doc, disk_path: "Book/One.md" }]],
  ])("%s: the typing meanwhile is saved at the new path, nothing at the old one", async (_what, newPath, removed, added) => {
    const b = bridge();
    const handlers = new Map<string, (p: unknown) => void>();
    setBridge({
      invoke: (name, args) => {
        const a = args as Record<string, any>;
        b.calls.push(`${name} ${a.path ?? a.args?.path ?? ""}`);
        if (name === "read_document_cmd") return Promise.resolve({ ulid: "D", title: "One", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {}, body: b.files.get(a.path), content_hash: `h-${b.files.get(a.path)}` });
        if (name === "write_document_cmd") {
          b.files.set(a.args.path, a.args.body);
          return Promise.resolve(`h-${a.args.body}`);
        }
        return Promise.resolve(null);
      },
      listen: (event, h) => {
        handlers.set(event, h);
        return () => undefined;
      },
    });
    followBinderEvents();
    binder.value = tree.fromListing([folder, doc, other]);
    await openDocument("D", "Part/One.md");
    current.value!.queue.edit("typed meanwhile");
    b.files.set(newPath, b.files.get("Part/One.md")!);
    b.files.delete("Part/One.md");
    for (const r of removed) handlers.get("binder-node-removed")!(r);
    for (const node of added) handlers.get("binder-node-added")!({ node });
    await current.value!.queue.flush();
    expect(b.files.get(newPath)).toBe("typed meanwhile");
    expect(b.files.has("Part/One.md")).toBe(false);
    expect(current.value?.path).toBe(newPath);
    expect(binder.value.nodes.get("D")?.disk_path).toBe(newPath);
  });
});

describe("a command's late reply and the writer's choice meanwhile", () => {
  // The reply is held until the writer has (or has not) clicked another document. The reply's own
  // choice (the copy, the new node, the restored one, the moved document open again) applies only
  // while the selection and the open document are still those of the moment it was asked.
  const loose: BinderNode = { ...doc, ulid: "E", title: "Loose", parent_ulid: null, order: 2, disk_path: "Loose.md" };
  const copy: BinderNode = { ...doc, ulid: "C", title: "One (copy)", order: 1, disk_path: "Part/One (copy).md" };
  const trashed: BinderNode = { ...doc, ulid: "T", title: "Gone", parent_ulid: null, order: 3, disk_path: "Gone.md" };
  function heldBridge(heldName: string) {
    const files = new Map([["Part/One.md", "one"], ["Loose.md", "loose"], ["Gone.md", "gone"], ["Other/One.md", "one"]]);
    let asked!: () => void;
    const reached = new Promise<void>((r) => (asked = r));
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const replies: Record<string, (a: Record<string, any>) => unknown> = {
      duplicate_node_cmd: () => "C",
      create_node: (a) => ({ ...doc, ulid: "N", kind: a.args.kind, title: a.args.title, parent_ulid: a.args.parent_ulid, order: 1, disk_path: "Part/New.md" }),
      restore_node: () => ({ ulid: "T", old_disk_path: ".trash/Gone.md", new_disk_path: "Gone.md" }),
      move_node: () => ({ ulid: "D", old_disk_path: "Part/One.md", new_disk_path: "Other/One.md" }),
      rename_node: () => ({ ...doc, title: "Two" }),
      trash_node: () => Promise.reject({ kind: "io", message: "the Trash is full" }),
      list_binder_meta: () => [folder, doc, copy, other, loose, trashed],
      read_document_cmd: (a) => ({ ulid: a.path === "Loose.md" ? "E" : "D", title: "x", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {}, body: files.get(a.path), content_hash: "h" }),
    };
    setBridge({
      async invoke(name, args) {
        if (name === heldName) {
          asked();
          await gate;
        }
        return (replies[name] ?? (() => null))(args as Record<string, any>);
      },
      listen: () => () => undefined,
    });
    return { reached, release };
  }
  it.each<[string, string, () => Promise<unknown>, string, string | null]>([
    ["Duplicate", "duplicate_node_cmd", () => duplicate("D"), "C", "D"],
    ["New document", "create_node", () => createNode("document"), "N", "D"],
    ["New folder", "create_node", () => createNode("folder"), "N", "D"],
    ["Restore from the Trash", "restore_node", () => restore("T"), "T", "D"],
    ["Move", "move_node", () => move("D", "G", 0), "D", "D"],
    ["Rename", "rename_node", () => rename("D", "Two"), "D", "D"],
    ["Trash, refused", "trash_node", () => trash("D"), "D", "D"],
  ])("%s", async (_what, heldName, act, replySelects, replyOpens) => {
    for (const writerClicks of [false, true]) {
      await closeAll();
      const b = heldBridge(heldName);
      binder.value = tree.fromListing([folder, doc, other, loose]);
      binder.value.trash.push({ ulid: "T", title: "Gone", kind: "document", disk_path: ".trash/Gone.md" });
      selected.value = "D";
      await openDocument("D", "Part/One.md");
      const done = act();
      await b.reached;
      if (writerClicks) {
        selected.value = "E";
        await openDocument("E", "Loose.md");
      }
      b.release();
      await done;
      await new Promise((r) => setTimeout(r, 10));
      expect([selected.value, current.value?.ulid ?? null]).toEqual(writerClicks ? ["E", "E"] : [replySelects, replyOpens]);
    }
  });
});

describe("a listing on its way while the tree changes", () => {
  // The listing was taken before the change (an outside program's, or a command's reply), and
  // arrives after it: the change stays in the tree.
  const loose: BinderNode = { ...doc, ulid: "E", title: "Loose", parent_ulid: null, order: 2, disk_path: "Loose.md" };
  const added: BinderNode = { ...doc, ulid: "X", title: "Outside", parent_ulid: null, order: 3, disk_path: "Outside.md" };
  it.each<[string, (emit: (event: string, p: unknown) => void) => unknown, (t: tree.Tree) => unknown, unknown]>([
    ["a document added outside", (emit) => emit("binder-node-added", { node: added }), (t) => t.nodes.get("X")?.title, "Outside"],
    ["a document removed outside", (emit) => emit("binder-node-removed", { ulid: "E" }), (t) => t.nodes.has("E"), false],
    ["a rename's reply", () => rename("E", "Renamed"), (t) => t.nodes.get("E")?.title, "Renamed"],
    ["a newer listing", (emit) => emit("binder-reload", {}), (t) => t.nodes.get("X")?.title, "Outside"],
  ])("%s", async (_what, change, look, want) => {
    const handlers = new Map<string, (p: unknown) => void>();
    const disk = [folder, doc, other, loose];
    const pending: (() => void)[] = [];
    setBridge({
      invoke(name, args) {
        const a = args as Record<string, any>;
        if (name === "list_binder_meta") {
          // Taken now, answered once released.
          const snapshot = disk.map((n) => ({ ...n }));
          return new Promise((r) => pending.push(() => r(snapshot)));
        }
        if (name === "rename_node") {
          disk[3] = { ...loose, title: a.newTitle, disk_path: `${a.newTitle}.md` };
          return Promise.resolve(disk[3]);
        }
        return Promise.resolve(null);
      },
      listen: (event, h) => {
        handlers.set(event, h);
        return () => undefined;
      },
    });
    followBinderEvents();
    binder.value = tree.fromListing(disk);
    const loading = loadBinder();
    await change((event, p) => {
      if (event === "binder-node-added" || event === "binder-reload") disk.push(added);
      if (event === "binder-node-removed") disk.splice(3, 1);
      handlers.get(event)!(p);
    });
    // Every listing asked is answered, the first (taken before the change) last of all.
    for (let i = 0; i < 5 && pending.length > 0; i++) {
      pending.splice(0).reverse().forEach((answer) => answer());
      await new Promise((r) => setTimeout(r, 0));
    }
    await loading;
    expect(look(binder.value)).toEqual(want);
  });
});

describe("the open document moved twice before the first reply", () => {
  // Both moves are made on disk before either reply comes: the document opens again once, at
  // the place the last one gives it, and no read goes to the place between.
  it("opens again at its last place", async () => {
    const b = bridge();
    const held: (() => void)[] = [];
    const third: BinderNode = { ...other, ulid: "H", title: "Third", order: 2, disk_path: "Third" };
    setBridge({
      invoke(name, args) {
        const a = args as Record<string, any>;
        b.calls.push(`${name} ${a.path ?? a.ulid ?? ""}`);
        if (name === "move_node") {
          const from = [...b.files.keys()].find((p) => p.endsWith("/One.md"))!;
          const to = `${a.newParentUlid === "G" ? "Other" : "Third"}/One.md`;
          b.files.set(to, b.files.get(from)!);
          b.files.delete(from);
          return new Promise((r) => held.push(() => r({ ulid: "D", old_disk_path: from, new_disk_path: to })));
        }
        if (name === "read_document_cmd") {
          const body = b.files.get(a.path);
          if (body === undefined) return Promise.reject({ kind: "io", message: "No such file or directory" });
          return Promise.resolve({ ulid: "D", title: "One", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {}, body, content_hash: `h-${body}` });
        }
        return Promise.resolve(null);
      },
      listen: () => () => undefined,
    });
    errors.value = [];
    binder.value = tree.fromListing([folder, doc, other, third]);
    await openDocument("D", "Part/One.md");
    const first = move("D", "G", 0);
    const second = move("D", "H", 0);
    for (let i = 0; i < 20 && held.length < 2; i++) await new Promise((r) => setTimeout(r, 1));
    held.splice(0).forEach((answer) => answer());
    await Promise.all([first, second]);
    await new Promise((r) => setTimeout(r, 10));
    expect(errors.value).toEqual([]);
    expect(b.calls.filter((c) => c.startsWith("read_document_cmd")).slice(1)).toEqual(["read_document_cmd Third/One.md"]);
    expect(current.value?.path).toBe("Third/One.md");
  });
});

describe("a listing of the project before still on its way", () => {
  // Project A's listing answers after project B has opened: A's rows never show in B's tree,
  // whichever answer comes first, and B's listing stands.
  const ofA: BinderNode = { ...folder, ulid: "A1", title: "From A", disk_path: "From A" };
  const ofB: BinderNode = { ...other, ulid: "B1", title: "From B", disk_path: "From B" };
  it.each([
    ["A answers before B is listed", ["A"], []],
    ["A answers before B", ["A", "B"], ["B1"]],
    ["B answers before A", ["B", "A"], ["B1"]],
  ])("%s", async (_what, order, want) => {
    const pending: { project: string; answer: () => void }[] = [];
    let open = "A";
    setBridge({
      invoke: (name) => {
        if (name !== "list_binder_meta") return Promise.resolve(null);
        const rows = open === "A" ? [ofA] : [ofB];
        return new Promise((r) => pending.push({ project: open, answer: () => r(rows) }));
      },
      listen: () => () => undefined,
    });
    errors.value = [];
    resetBinder();
    const loadingA = loadBinder();
    resetBinder();
    open = "B";
    const loadingB = order.includes("B") ? loadBinder() : Promise.resolve();
    const seen: string[][] = [];
    for (const who of order) {
      for (let i = 0; i < 5 && !pending.some((p) => p.project === who); i++) await new Promise((r) => setTimeout(r, 0));
      const at = pending.findIndex((p) => p.project === who);
      pending.splice(at, 1)[0]!.answer();
      for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
      seen.push([...binder.value.nodes.keys()]);
    }
    // Whatever was asked again meanwhile lists the project now open.
    for (let i = 0; i < 5 && pending.length > 0; i++) {
      pending.splice(0).forEach((p) => p.answer());
      await new Promise((r) => setTimeout(r, 0));
    }
    await Promise.all([loadingA, loadingB]);
    expect(seen.flat()).not.toContain("A1");
    expect([...binder.value.nodes.keys()]).toEqual(want);
    expect(listed.value).toBe(want.length > 0);
  });
});

describe("a listing of the project before that fails late", () => {
  // Its failure is about a project no longer open: the writer, now in another, is not told.
  it("shows no error once another project's tree is set up, and does while it is the same", async () => {
    let refuse!: (e: unknown) => void;
    setBridge({
      invoke: (name) => (name === "list_binder_meta" ? new Promise((_, r) => (refuse = r)) : Promise.resolve(null)),
      listen: () => () => undefined,
    });
    for (const another of [true, false]) {
      errors.value = [];
      resetBinder();
      const loading = loadBinder();
      if (another) resetBinder();
      refuse({ kind: "io", message: "Layout error: binder.json: No such file or directory" });
      await loading;
      expect(errors.value.map((e) => e.message)).toEqual(another ? [] : ["Layout error: binder.json: No such file or directory"]);
    }
  });
});
