// The page's shortcuts: a command's keys act wherever the focus is, except those of a command
// whose keys belong to its place (the binder's Delete in a text field deletes a character).
import { describe, expect, it } from "vitest";
import type { BinderNode } from "../commands";
import * as tree from "../lib/tree";
import { onGlobalKey, registerWriterCommands } from "./actions";
import { binder, selected } from "./binder";
import { commands, registerCommand } from "./palette";
import { project } from "./project";

const press = (key: string, ctrl = false) => {
  const e = { key, ctrlKey: ctrl, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, prevented: false, preventDefault() { this.prevented = true; } };
  onGlobalKey(e as unknown as KeyboardEvent);
  return e.prevented;
};

describe("the page's shortcuts", () => {
  it("run a command's keys, but not those that act only in their place", () => {
    const ran: string[] = [];
    registerCommand({ id: "test.page", title: () => "page", keys: "Ctrl+J", run: () => ran.push("page") });
    registerCommand({ id: "test.local", title: () => "local", keys: "Delete", local: true, run: () => ran.push("local") });
    expect(press("Delete")).toBe(false);
    expect(press("j", true)).toBe(true);
    expect(ran).toEqual(["page"]);
  });
});

// The story bible's duplicate has no body on the native side yet: the manuscript's one refuses
// a bible node with a message naming a command, so the palette offers Duplicate only there.
describe("the palette's Duplicate", () => {
  it("is offered for a manuscript node and not for a story-bible one", () => {
    const node = (ulid: string, disk_path: string, scope: string): BinderNode =>
      ({ ulid, kind: "document", title: ulid, parent_ulid: null, order: 0, trashed: false, disk_path, scope }) as BinderNode;
    binder.value = tree.fromListing([node("M", "Chapter.md", "manuscript"), node("B", "StoryBible/Mora.md", "bible")]);
    project.value = { root: "/P/Novel.velmora", name: "Novel" } as typeof project.value;
    registerWriterCommands();
    const offered = () => commands.value.find((c) => c.id === "binder.duplicate")?.when?.() ?? true;
    selected.value = "M";
    expect(offered()).toBe(true);
    selected.value = "B";
    expect(offered()).toBe(false);
    project.value = null;
    selected.value = null;
  });
});
