import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, selected } from "./binder";
import { closeAll, current, openDocument } from "./editor";
import { errors } from "./errors";
import { CLOSE_SAVE_LIMIT_MS, closePopups, followPathChanges, followPopups, HeldInput, heldKeys, holdInputOf, openInWindow, parsePopupRoute, placeWhenShown, popupCloseProblem, popupCloseRequested, popupHeld } from "./popups";
import { openProject, project } from "./project";

afterEach(() => {
  setBridge(null);
  project.value = null;
  binder.value = tree.emptyTree();
  current.value = null;
});

describe("popup routes", () => {
  it.each([
    ["#/popup/document?projectId=%2Fhome%2Fa%2FNovel&path=Part%201%2FCh%C3%A1pter.md", { kind: "document", projectId: "/home/a/Novel", path: "Part 1/Chápter.md" }],
    ["#/popup/entry?projectId=p&path=StoryBible%2FA%2BB.md", { kind: "entry", projectId: "p", path: "StoryBible/A+B.md" }],
    ["#/popup/notes?projectId=p&path=x.md", { kind: "notes", projectId: "p", path: "x.md" }],
    ["#/popup/document?projectId=p", null],
    ["#/popup/other?path=x.md", null],
    ["#/mascot", null],
  ])("%s", (hash, want) => {
    expect(parsePopupRoute(hash)).toEqual(want);
  });
});

describe("keys typed while a popup loads its document", () => {
  const key = (k: string, mods: { ctrlKey?: boolean; altKey?: boolean; metaKey?: boolean; isComposing?: boolean } = {}) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false, ...mods });
  it.each<[string, string, ReturnType<typeof key>, string | null]>([
    ["a letter", "Th", key("e"), "The"],
    ["a space", "The", key(" "), "The "],
    ["a character outside the basic plane", "", key("😀"), "😀"],
    ["Enter, as a line break", "Line", key("Enter"), "Line\n"],
    ["Backspace, the last character held", "Thx", key("Backspace"), "Th"],
    ["Backspace, a character outside the basic plane whole", "a😀", key("Backspace"), "a"],
    ["Backspace with nothing held, which erases nothing", "", key("Backspace"), ""],
    ["a shortcut, left to act", "x", key("z", { ctrlKey: true }), null],
    ["an Alt chord, left to act", "x", key("f", { altKey: true }), null],
    ["a key of a composition, left to the input method", "x", key("e", { isComposing: true }), null],
    ["Tab, left to move the focus", "x", key("Tab"), null],
    ["an arrow, left to act", "x", key("ArrowLeft"), null],
    ["a dead key, left to act", "x", key("Dead"), null],
  ])("%s", (_, held, e, want) => {
    expect(heldKeys(held, e)).toBe(want);
  });
});

describe("the page's input while a popup loads its document", () => {
  // As the page's events come: a key, a paste, an input method's committed text, a drop of text
  // dragged from another window (and the drag over it, which must be let in for the drop to come).
  const event = (type: string, fields: Record<string, unknown>) => Object.assign(new Event(type, { cancelable: true }), fields);
  const dragged = (text: string) => ({ types: ["text/plain"], getData: (f: string) => (f === "text/plain" ? text : "") });
  it.each<[string, Event, string, boolean]>([
    ["a typed key is held", event("keydown", { key: "a", ctrlKey: false, altKey: false, metaKey: false }), "a", true],
    ["a paste is held", event("paste", { clipboardData: { getData: () => "pasted\r\nwords" } }), "pasted\nwords", true],
    ["a composition is held", event("compositionend", { data: "é" }), "é", false],
    ["a drag of text over it is let in", event("dragover", { dataTransfer: dragged("dropped words") }), "", true],
    ["a drop of text is held", event("drop", { dataTransfer: dragged("dropped words") }), "dropped words", true],
  ])("%s", (_what, e, want, prevented) => {
    const held = new HeldInput();
    const target = new EventTarget();
    holdInputOf(target, held);
    target.dispatchEvent(e);
    expect(held.text).toBe(want);
    expect(e.defaultPrevented).toBe(prevented);
  });
});

describe("what the writer puts in while a popup loads its document", () => {
  const key = (k: string) => ({ key: k, ctrlKey: false, altKey: false, metaKey: false });
  afterEach(() => vi.useRealTimers());
  // The editor shows the document after `showsAt` ms: until then `place` cannot put the text.
  function editorShowingAt(showsAt: number) {
    const placed: string[] = [];
    const late = vi.fn();
    const held = new HeldInput();
    const start = Date.now();
    const stop = placeWhenShown(held, (text) => Date.now() - start >= showsAt && placed.push(text) > 0, late, 10_000);
    return { held, placed, late, stop };
  }
  it("holds typed keys, a paste and a composition's committed text, and puts them in once shown", async () => {
    vi.useFakeTimers();
    const p = editorShowingAt(500);
    expect(p.held.key(key("T"))).toBe(true);
    expect(p.held.add("he\r\nend ")).toBe(true);
    expect(p.held.add("café")).toBe(true);
    expect(p.held.key(key("!"))).toBe(true);
    await vi.advanceTimersByTimeAsync(600);
    expect(p.placed).toEqual(["The\nend café!"]);
    // From then on the editor takes them itself.
    expect(p.held.key(key("x"))).toBe(false);
    expect(p.held.add("pasted")).toBe(false);
    expect(p.late).not.toHaveBeenCalled();
  });
  it("keeps what it held past the limit and puts it in when the document shows later", async () => {
    vi.useFakeTimers();
    const p = editorShowingAt(14_000);
    p.held.key(key("a"));
    p.held.add("bc");
    await vi.advanceTimersByTimeAsync(10_500);
    expect(p.late).toHaveBeenCalledTimes(1);
    // The keys act as usual again, but nothing held is lost.
    expect(p.held.key(key("z"))).toBe(false);
    expect(p.placed).toEqual([]);
    await vi.advanceTimersByTimeAsync(4_000);
    expect(p.placed).toEqual(["abc"]);
    p.stop();
  });
  it("keeps its window open once, showing the text, when it closes before the document shows", async () => {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    setBridge({ invoke: async (name, args = {}) => (calls.push({ name, args }), null), listen: () => () => undefined });
    popupHeld.add("words typed early");
    await popupCloseRequested();
    expect(popupCloseProblem.value).toContain("words typed early");
    expect(calls.map((c) => c.name)).toContain("plugin:window|keep_open");
    // Asked again, it goes.
    await popupCloseRequested();
    expect(calls.at(-1)!.name).toBe("plugin:window|close");
    popupCloseProblem.value = null;
  });
});

function node(ulid: string, disk_path: string) {
  return { ulid, kind: "document", title: ulid, parent_ulid: null, order: 0, disk_path, trashed: false, scope: disk_path.startsWith("StoryBible/") ? "bible" : "manuscript" } as const;
}

describe("handing a document to a popup and back", () => {
  it("opens the popup for the project and reopens the document when it closes", async () => {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    const handlers = new Map<string, (p: unknown) => void>();
    setBridge({
      invoke: async (name, args = {}) => {
        calls.push({ name, args });
        if (name === "read_document_cmd") {
          return { ulid: "D1", title: "D1", body: "text", content_hash: "h", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {} };
        }
        return null;
      },
      listen: (event, h) => {
        handlers.set(event, h);
        return () => undefined;
      },
    });
    project.value = { root: "/home/a/Novel", name: "Novel" };
    const tr = tree.emptyTree();
    tree.addNode(tr, node("D1", "Ch1.md"));
    tree.addNode(tr, node("E1", "StoryBible/Ann.md"));
    binder.value = tr;

    expect(await openInWindow("D1", "document")).toBe(true);
    expect(await openInWindow("E1", "document")).toBe(true);
    expect(calls.filter((c) => c.name.startsWith("open_"))).toEqual([
      { name: "open_document_window", args: { projectId: "/home/a/Novel", path: "Ch1.md" } },
      { name: "open_entry_window", args: { projectId: "/home/a/Novel", path: "StoryBible/Ann.md" } },
    ]);

    followPopups();
    handlers.get("popup-closed")!({ kind: "document", path: "Ch1.md" });
    await new Promise((r) => setTimeout(r, 0));
    expect(selected.value).toBe("D1");
    expect(current.value?.ulid).toBe("D1");

    // A notes popup closing reopens nothing.
    selected.value = null;
    handlers.get("popup-closed")!({ kind: "notes", path: "Ch1.md" });
    expect(selected.value).toBe(null);
  });
});

const doc = { ulid: "D1", title: "D1", body: "text", content_hash: "h", synopsis: null, language: null, label: null, status: null, notes: null, keywords: [], target: null, deadline: null, extra: {} };

describe("closing popups before the project changes", () => {
  // A popup opened from this page first, as the writer does.
  beforeEach(async () => {
    setBridge({ invoke: async () => null, listen: () => () => undefined });
    const tr = tree.emptyTree();
    tree.addNode(tr, node("N1", "Notes.md"));
    binder.value = tr;
    await openInWindow("N1", "notes");
  });

  it.each([
    ["every popup saved and closed", { kept: [] }, true, 0],
    ["a popup kept open", { kept: [{ title: "Ch1.md", message: "disk full" }] }, false, 1],
  ])("%s", async (_name, reply, opens, shown) => {
    const calls: string[] = [];
    setBridge({
      invoke: async (name) => {
        calls.push(name);
        if (name === "plugin:window|close_popups") return reply;
        if (name === "open_project_cmd") return { root: "/b", name: "B" };
        return null;
      },
      listen: () => () => undefined,
    });
    errors.value = [];
    expect(await openProject("/b")).toBe(opens);
    // The popups go before the open: none of them can save into the next project.
    expect(calls.includes("open_project_cmd")).toBe(opens);
    if (opens) expect(calls.indexOf("plugin:window|close_popups")).toBeLessThan(calls.indexOf("open_project_cmd"));
    // Why the project stays is shown, with the popup's own reason.
    expect(errors.value.filter((e) => e.message.includes("“Ch1.md”") && e.message.includes("disk full")).length).toBe(shown);
  });

  it("keeps the project when the shell cannot close the popups", async () => {
    setBridge({
      invoke: async (name) => {
        if (name === "plugin:window|close_popups") throw { kind: "internal", message: "no shell" };
        return null;
      },
      listen: () => () => undefined,
    });
    expect(await closePopups()).toBe(false);
  });
});

describe("a popup's own close", () => {
  // A popup page with its document open; `write` answers its saves.
  async function popupWith(write: () => Promise<unknown>, heard: (name: string) => void = () => undefined) {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    setBridge({
      invoke: async (name, args = {}) => {
        calls.push({ name, args });
        heard(name);
        if (name === "read_document_cmd") return doc;
        if (name === "write_document_cmd") return write();
        return null;
      },
      listen: () => () => undefined,
    });
    await openDocument("D1", "Ch1.md");
    current.value!.queue.edit("text and more");
    return calls;
  }
  const shellCalls = (calls: { name: string }[]) => calls.filter((c) => c.name.startsWith("plugin:window")).map((c) => c.name);

  let release = () => undefined as void;
  afterEach(async () => {
    release();
    popupCloseProblem.value = null;
    await closeAll().catch(() => undefined);
  });

  it("saves the typing, then lets the window go", async () => {
    const calls = await popupWith(async () => "h2");
    await popupCloseRequested();
    expect(calls.some((c) => c.name === "write_document_cmd" && (c.args.args as { body: string }).body === "text and more")).toBe(true);
    expect(shellCalls(calls)).toEqual(["plugin:window|hold_close", "plugin:window|close"]);
    expect(popupCloseProblem.value).toBe(null);
  });

  it.each([
    ["a failed save", () => Promise.reject({ kind: "io", message: "disk full" }), "disk full"],
    ["a save that does not finish", () => new Promise((resolve) => (release = () => resolve("h2"))), "did not finish in time"],
  ])("keeps the window open after %s, saying why", async (_name, write, why) => {
    const calls = await popupWith(write);
    const page = new EventTarget();
    await popupCloseRequested(50, page);
    expect(shellCalls(calls)).toEqual(["plugin:window|hold_close", "plugin:window|keep_open"]);
    expect(calls.at(-1)!.args.message).toContain(why);
    expect(popupCloseProblem.value).toContain(why);
    // The writer's text is still there, and the writer types on.
    expect(current.value!.queue.body).toBe("text and more");
    expect(page.dispatchEvent(new Event("keydown", { cancelable: true }))).toBe(true);
  });

  // A key reaching the page while its window closes: the editor takes it unless the page refuses
  // it. Whatever the editor took is in the last save before the window goes.
  it.each([
    ["while the typing is saved", "write_document_cmd", "text and more!"],
    ["as the page says it is going", "plugin:event|emit", "text and more"],
    ["as the page lets the window go", "plugin:window|close", "text and more"],
  ])("a key that comes %s is saved or never taken", async (_when, at, kept) => {
    const page = new EventTarget();
    let arrived = false;
    const calls = await popupWith(
      async () => "h2",
      (name) => {
        if (name !== at || arrived) return;
        arrived = true;
        if (page.dispatchEvent(new Event("keydown", { cancelable: true }))) current.value!.queue.edit(`${current.value!.queue.body}!`);
      },
    );
    // As a popup's page is: it says it is going before it lets the window go.
    const unfollow = followPathChanges({ kind: "document", projectId: "p", path: "Ch1.md" });
    await popupCloseRequested(CLOSE_SAVE_LIMIT_MS, page);
    unfollow();
    expect(arrived).toBe(true);
    expect(shellCalls(calls).at(-1)).toBe("plugin:window|close");
    const writes = calls.filter((c) => c.name === "write_document_cmd").map((c) => (c.args.args as { body: string }).body);
    expect(writes.at(-1)).toBe(kept);
    expect(current.value!.queue.body).toBe(kept);
  });
});

describe("a document in a popup while the main window changes its path", () => {
  type Bridge = Parameters<typeof setBridge>[0];
  interface File { body: string; hash: string; title: string }

  // One project's files and the shell's event bus, shared by two pages; each page its own
  // module instances, as two webviews are.
  function backend(writeFails = false) {
    const files = new Map<string, File>([["Ch1.md", { body: "first", hash: "h0", title: "Ch1" }]]);
    const nodes = new Map([
      ["D1", { ulid: "D1", kind: "document", title: "Ch1", parent_ulid: null as string | null, order: 0, disk_path: "Ch1.md", trashed: false, scope: "manuscript" }],
      ["F1", { ulid: "F1", kind: "folder", title: "Part", parent_ulid: null as string | null, order: 1, disk_path: "Part", trashed: false, scope: "manuscript" }],
    ]);
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const log: string[] = [];
    let n = 0;
    const relocate = (from: string, to: string) => {
      const f = files.get(from)!;
      files.delete(from);
      // The change rewrites the front matter: a new hash.
      files.set(to, { ...f, hash: `h${++n}` });
      nodes.get("D1")!.disk_path = to;
    };
    const reply = (path: string) => {
      const f = files.get(path);
      if (!f) throw { kind: "not_found", message: `no file ${path}` };
      return { ...doc, title: f.title, body: f.body, content_hash: f.hash };
    };
    const bridge = (window: string): Bridge => ({
      invoke: async (name, args = {}) => {
        const a = args as Record<string, unknown>;
        switch (name) {
          case "read_document_cmd":
            return reply(a.path as string);
          case "write_document_cmd": {
            const w = a.args as { path: string; body: string; expected_hash: string };
            log.push(`${window} write ${w.path} ${w.body}`);
            if (writeFails) throw { kind: "io", message: "disk full" };
            const f = files.get(w.path);
            if (f && f.hash !== w.expected_hash) throw { kind: "conflict", message: "changed on disk" };
            files.set(w.path, { body: w.body, hash: `h${++n}`, title: f?.title ?? "stray" });
            return files.get(w.path)!.hash;
          }
          case "rename_node":
            log.push("rename_node");
            relocate("Ch1.md", "New.md");
            nodes.get("D1")!.title = a.newTitle as string;
            return { ...nodes.get("D1")! };
          case "move_node":
            log.push("move_node");
            relocate("Ch1.md", "Part/Ch1.md");
            return { ulid: "D1", old_disk_path: "Ch1.md", new_disk_path: "Part/Ch1.md" };
          case "trash_node":
            log.push("trash_node");
            relocate("Ch1.md", "Trash/Ch1.md");
            return { ulid: "D1", old_disk_path: "Ch1.md", new_disk_path: "Trash/Ch1.md" };
          case "list_binder_meta":
            return [...nodes.values()].map((x) => ({ ...x, synopsis: null, label: null, status: null, word_count: null, target: null, deadline: null }));
          case "plugin:event|emit":
            setTimeout(() => listeners.get(a.event as string)?.forEach((h) => h(a.payload)), 0);
            return null;
          case "set_webview_background_cmd":
            log.push(`${window} ${name} ${JSON.stringify(a.rgb)}`);
            return null;
          default:
            if (name.startsWith("plugin:window|")) log.push(`${window} ${name}`);
            return null;
        }
      },
      listen: (event, h) => {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set.add(h));
        return () => void set.delete(h);
      },
    });
    const fire = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h(payload));
    return { files, log, bridge, fire };
  }

  async function page(b: ReturnType<typeof backend>, name: string) {
    vi.resetModules();
    const m = {
      ipc: await import("../ipc"),
      binder: await import("./binder"),
      editor: await import("./editor"),
      errors: await import("./errors"),
      popups: await import("./popups"),
      project: await import("./openProject"),
      settings: await import("./settings"),
      i18n: await import("../i18n"),
    };
    m.ipc.setBridge(b.bridge(name));
    return m;
  }

  async function until(what: () => boolean) {
    for (let i = 0; i < 200 && !what(); i++) await new Promise((r) => setTimeout(r, 10));
  }

  // The main window hands Ch1.md to a popup, where the writer has typed without a save yet.
  async function handedOver(writeFails = false, holdLimitMs?: number) {
    const b = backend(writeFails);
    const main = await page(b, "main");
    main.project.project.value = { root: "/home/a/Novel", name: "Novel" };
    await main.binder.loadBinder();
    main.popups.followPopups();
    expect(await main.popups.openInWindow("D1", "document")).toBe(true);
    const popup = await page(b, "popup");
    await popup.editor.openDocument("D1", "Ch1.md");
    popup.popups.followPathChanges({ kind: "document", projectId: "/home/a/Novel", path: "Ch1.md" }, holdLimitMs);
    popup.editor.current.value!.queue.edit("typed in the popup");
    return { b, main, popup };
  }

  type Page = Awaited<ReturnType<typeof page>>;
  it.each([
    ["a rename", (m: Page) => m.binder.rename("D1", "New"), "rename_node", "New.md"],
    ["a move into a folder", (m: Page) => m.binder.move("D1", "F1", 0), "move_node", "Part/Ch1.md"],
  ])("after %s the popup saves at the document's new path", async (_name, change, command, newPath) => {
    const { b, main, popup } = await handedOver();
    await change(main);
    const s = popup.editor.current.value!;
    await until(() => s.path === newPath && s.queue.hash === b.files.get(newPath)?.hash);
    s.queue.edit("typed in the popup, and after");
    await s.queue.flush();

    // The typing before the change was saved before the file moved; the typing after went to
    // the new path, and no file came back at the old one.
    expect(b.log.filter((l) => l.includes("write") || l.endsWith("_node"))).toEqual([
      "popup write Ch1.md typed in the popup",
      command,
      `popup write ${newPath} typed in the popup, and after`,
    ]);
    expect([...b.files.keys()]).toEqual([newPath]);
    expect(b.files.get(newPath)!.body).toBe("typed in the popup, and after");

    // Its window closing brings the document back to the main window, at the new path.
    b.fire("popup-closed", { kind: "document", path: "Ch1.md" });
    await until(() => main.editor.current.value !== null);
    expect(main.editor.current.value?.path).toBe(newPath);
  });

  it("focuses the popup of a renamed document rather than opening a second one", async () => {
    const { b, main } = await handedOver();
    await main.binder.rename("D1", "New");
    await until(() => b.log.includes("rename_node"));
    const opens: unknown[] = [];
    const bridge = b.bridge("main")!;
    main.ipc.setBridge({
      invoke: async (name, args) => {
        if (name === "open_document_window") opens.push(args);
        return bridge.invoke(name, args);
      },
      listen: bridge.listen,
    });
    expect(await main.popups.openInWindow("D1", "document")).toBe(true);
    // The shell names the popup by the path it was opened with.
    expect(opens).toEqual([{ projectId: "/home/a/Novel", path: "Ch1.md" }]);
  });

  it("closes the popup of a document sent to the Trash once its typing is saved", async () => {
    const { b, main, popup } = await handedOver();
    await main.binder.trash("D1");
    await until(() => b.log.includes("popup plugin:window|close"));
    expect(b.log.filter((l) => !l.includes("hold_close"))).toEqual(["popup write Ch1.md typed in the popup", "trash_node", "popup plugin:window|close"]);
    expect(b.files.get("Trash/Ch1.md")!.body).toBe("typed in the popup");
    expect(popup.editor.current.value!.queue.dirty).toBe(false);
  });

  // The main window's page went (a reload, a crash) between holding the popup's saves and
  // telling it the path: the popup's typing must not wait for good.
  it.each<[string, boolean, string]>([
    ["the change never made", false, "Ch1.md"],
    ["the change made", true, "New.md"],
  ])("saves again past the limit when the hold is never released: %s", async (_name, made, path) => {
    const { b, popup } = await handedOver(false, 50);
    b.fire("ui-popup-hold", { id: "gone-1", ulids: ["D1"] });
    const s = popup.editor.current.value!;
    await until(() => !s.queue.dirty && s.hold !== undefined);
    if (made) await b.bridge("main")!.invoke("rename_node", { ulid: "D1", newTitle: "New" });
    await until(() => s.hold === undefined);
    s.queue.edit("typed in the popup, then more");
    await s.queue.flush();
    expect(s.path).toBe(path);
    expect(b.files.get(path)!.body).toBe("typed in the popup, then more");
    expect([...b.files.keys()]).toEqual([path]);
  });

  it("shows the theme and the language the main window changes to", async () => {
    const { b, main, popup } = await handedOver();
    popup.popups.followLook();
    await main.settings.setTheme("dark");
    await main.settings.setLocale("es");
    await until(() => popup.settings.theme.value === "dark" && popup.i18n.locale.value === "es");
    expect([popup.settings.theme.value, popup.i18n.locale.value]).toEqual(["dark", "es"]);
    expect(b.log).toContain(`popup set_webview_background_cmd ${JSON.stringify(main.settings.THEME_BACKGROUND.dark)}`);
  });

  // A restore writes the file with no echo of its own: the popup takes the restored text, and
  // its typing after goes on top of it, never back over it.
  it("takes the text of a snapshot restored meanwhile, and saves on top of it", async () => {
    const { b, popup } = await handedOver();
    popup.popups.followRestores();
    const s = popup.editor.current.value!;
    await s.queue.flush();
    b.files.set("Ch1.md", { body: "restored", hash: "hR", title: "Ch1" });
    b.fire("snapshot_restored", "hR");
    await until(() => s.queue.body === "restored");
    expect([s.queue.body, s.queue.hash, s.queue.dirty]).toEqual(["restored", "hR", false]);
    s.queue.edit("restored, and on");
    await s.queue.flush();
    expect(b.files.get("Ch1.md")!.body).toBe("restored, and on");
  });

  it("refuses the change while the popup cannot save, keeping its text", async () => {
    const { b, main, popup } = await handedOver(true);
    await main.binder.rename("D1", "New");
    expect(b.log).not.toContain("rename_node");
    expect(main.binder.binder.value.nodes.get("D1")!.disk_path).toBe("Ch1.md");
    expect(main.errors.errors.value.map((e) => e.message).join()).toContain("nothing was moved or renamed");
    expect(popup.editor.current.value!.queue.body).toBe("typed in the popup");
  });
});
