import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, selected } from "./binder";
import { current } from "./editor";
import { followPopups, openInWindow, parsePopupRoute } from "./popups";
import { project } from "./project";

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
