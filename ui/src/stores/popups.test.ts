import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, selected } from "./binder";
import { closeAll, current, openDocument } from "./editor";
import { errors } from "./errors";
import { closePopups, followPopups, openInWindow, parsePopupRoute, popupCloseProblem, popupCloseRequested } from "./popups";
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
  async function popupWith(write: () => Promise<unknown>) {
    const calls: { name: string; args: Record<string, unknown> }[] = [];
    setBridge({
      invoke: async (name, args = {}) => {
        calls.push({ name, args });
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
    await popupCloseRequested(50);
    expect(shellCalls(calls)).toEqual(["plugin:window|hold_close", "plugin:window|keep_open"]);
    expect(calls.at(-1)!.args.message).toContain(why);
    expect(popupCloseProblem.value).toContain(why);
    // The writer's text is still there.
    expect(current.value!.queue.body).toBe("text and more");
  });
});
