// New story-bible entries and folders against a stand-in project that names nodes the way the
// native side does (a title already on disk gets " 2", " 3", …).
import { afterEach, describe, expect, it } from "vitest";
import type { BinderNode, BinderNodeMeta } from "../commands";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, selected } from "./binder";
import { errors } from "./errors";
import { bibleRoot, createBibleNode } from "./storyBible";

function project(start: BinderNode[] = []) {
  const nodes: BinderNode[] = [...start];
  let n = 0;
  const pathOf = (parent: string | null, title: string, kind: string) => {
    const p = parent ? nodes.find((x) => x.ulid === parent)!.disk_path + "/" : "";
    return p + title + (kind === "document" ? ".md" : "");
  };
  setBridge({
    async invoke(name, args) {
      // Every reply comes after a turn of the event loop, as the native side's do.
      await new Promise((r) => setTimeout(r, 0));
      const a = (args as { args?: { parent_ulid: string | null; kind: BinderNode["kind"]; title: string } }).args;
      if (name === "create_node" && a) {
        let title = a.title;
        for (let i = 2; nodes.some((x) => x.disk_path === pathOf(a.parent_ulid, title, a.kind)); i++) title = `${a.title} ${i}`;
        const disk_path = pathOf(a.parent_ulid, title, a.kind);
        const scope = disk_path.startsWith("StoryBible") ? "bible" : "manuscript";
        const order = nodes.filter((x) => x.parent_ulid === a.parent_ulid).length;
        const node: BinderNode = { ulid: `N${++n}`, kind: a.kind, title, parent_ulid: a.parent_ulid, order, trashed: false, disk_path, scope };
        nodes.push(node);
        return node;
      }
      if (name === "list_binder_meta") {
        return nodes.map((x): BinderNodeMeta => ({ ...x, synopsis: null, label: null, status: null, word_count: null, target: null, deadline: null }));
      }
      throw { kind: "internal", message: `unexpected ${name}` };
    },
    listen: () => () => undefined,
  });
  return nodes;
}

afterEach(() => {
  setBridge(null);
  binder.value = tree.emptyTree();
  selected.value = null;
  errors.value = [];
});

describe("new story-bible entries", () => {
  it("makes the story bible once when two entries are asked for before it exists", async () => {
    const nodes = project();
    const made = await Promise.all([createBibleNode("document"), createBibleNode("document")]);
    expect(errors.value).toEqual([]);
    expect(nodes.filter((x) => x.parent_ulid === null).map((x) => x.disk_path)).toEqual(["StoryBible"]);
    expect(made.map((x) => x?.disk_path)).toEqual(["StoryBible/Untitled entry.md", "StoryBible/Untitled entry 2.md"]);
    expect(bibleRoot.value?.disk_path).toBe("StoryBible");
  });
});
