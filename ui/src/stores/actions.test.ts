// The page's shortcuts: a command's keys act wherever the focus is, except those of a command
// whose keys belong to its place (the binder's Delete in a text field deletes a character).
import { describe, expect, it } from "vitest";
import type { BinderNode } from "../commands";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { onGlobalKey, registerWriterCommands } from "./actions";
import { binder, selected } from "./binder";
import { errors } from "./errors";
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

// A story-bible node is copied by the story bible's own duplicate: the manuscript's refuses it
// with a message naming a command. The story bible's own folder is copied by neither: the writer
// is told why.
describe("the palette's Duplicate", () => {
  it.each<[string, string | null, unknown, string[]]>([
    ["M", "duplicate_node_cmd", { srcUlid: "M", targetParentUlid: null, locale: "en" }, []],
    ["B", "duplicate_bible_node_cmd", { srcUlid: "B", targetParentPath: "StoryBible", locale: "en" }, []],
    ["S", null, null, ["The story bible itself cannot be duplicated: choose an entry or a folder inside it."]],
  ])("%s: %s", async (chosen, command, args, shown) => {
    const node = (ulid: string, kind: BinderNode["kind"], disk_path: string, scope: string, parent_ulid: string | null): BinderNode =>
      ({ ulid, kind, title: ulid, parent_ulid, order: 0, trashed: false, disk_path, scope }) as BinderNode;
    const listing = [node("M", "document", "Chapter.md", "manuscript", null), node("S", "folder", "StoryBible", "manuscript", null), node("B", "document", "StoryBible/Mora.md", "bible", "S")];
    binder.value = tree.fromListing(listing);
    const calls: [string, unknown][] = [];
    setBridge({
      async invoke(name, a) {
        calls.push([name, a]);
        if (name === "list_binder_meta") return listing;
        if (name.startsWith("duplicate_")) return "COPY";
        throw { kind: "internal", message: `unexpected ${name}` };
      },
      listen: () => () => undefined,
    });
    project.value = { root: "/P/Novel.velmora", name: "Novel" } as typeof project.value;
    registerWriterCommands();
    selected.value = chosen;
    const duplicate = commands.value.find((c) => c.id === "binder.duplicate")!;
    expect(duplicate.when?.() ?? true).toBe(true);
    await duplicate.run();
    expect(calls.filter(([name]) => name.startsWith("duplicate_"))).toEqual(command ? [[command, args]] : []);
    expect(errors.value.map((e) => e.message)).toEqual(shown);
    errors.value = [];
    setBridge(null);
    project.value = null;
    selected.value = null;
  });
});
