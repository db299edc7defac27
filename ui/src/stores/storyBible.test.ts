// New story-bible entries and folders, and their duplicates, against a stand-in project that
// makes them the way the native side does: missing folders on the way are made, an entry's
// taken name gets "-2", a folder's " 2", a copy " Copy" ("Copia" in Spanish).
import { afterEach, describe, expect, it } from "vitest";
import type { BinderNode, BinderNodeMeta } from "../commands";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import * as tree from "../lib/tree";
import { binder, loadBinder, selected } from "./binder";
import { errors } from "./errors";
import { bibleRoot, createBibleNode, duplicateBibleNode } from "./storyBible";

type Args = { args?: { entryType?: string; title: string; parentPath?: string | null }; srcUlid?: string; targetParentPath?: string | null; locale?: string };

function project(start: BinderNode[] = []) {
  const nodes: BinderNode[] = [...start];
  const calls: { name: string; args: Args }[] = [];
  let n = 0;
  const add = (kind: BinderNode["kind"], title: string, parent: BinderNode | null, disk_path: string) => {
    const node: BinderNode = {
      ulid: `N${++n}`, kind, title, parent_ulid: parent?.ulid ?? null, order: nodes.filter((x) => x.parent_ulid === (parent?.ulid ?? null)).length,
      trashed: false, disk_path, scope: disk_path.startsWith("StoryBible/") ? "bible" : "manuscript",
    };
    nodes.push(node);
    return node;
  };
  const folderAt = (path: string) => {
    let parent: BinderNode | null = null;
    let sofar = "";
    for (const part of path.split("/")) {
      sofar = sofar ? `${sofar}/${part}` : part;
      parent = nodes.find((x) => x.kind === "folder" && x.disk_path === sofar) ?? add("folder", part, parent, sofar);
    }
    return parent!;
  };
  const taken = (path: string) => nodes.some((x) => x.disk_path === path);
  setBridge({
    async invoke(name, raw) {
      const a = raw as Args;
      calls.push({ name, args: a });
      // Every reply comes after a turn of the event loop, as the native side's do.
      await new Promise((r) => setTimeout(r, 0));
      if (name === "create_story_entry_cmd" && a.args) {
        const parent = folderAt(a.args.parentPath ?? "StoryBible");
        let path = `${parent.disk_path}/${a.args.title}.md`;
        for (let i = 2; taken(path); i++) path = `${parent.disk_path}/${a.args.title}-${i}.md`;
        const node = add("document", a.args.title, parent, path);
        return { ulid: node.ulid, relPath: path };
      }
      if (name === "create_bible_folder_cmd" && a.args) {
        const parent = folderAt(a.args.parentPath ?? "StoryBible");
        let title = a.args.title;
        for (let i = 2; taken(`${parent.disk_path}/${title}`); i++) title = `${a.args.title} ${i}`;
        return add("folder", title, parent, `${parent.disk_path}/${title}`);
      }
      if (name === "duplicate_bible_node_cmd" && a.srcUlid) {
        const src = nodes.find((x) => x.ulid === a.srcUlid)!;
        const parent = folderAt(a.targetParentPath ?? "StoryBible");
        const word = a.locale?.startsWith("es") ? "Copia" : "Copy";
        const ext = src.kind === "document" ? ".md" : "";
        let title = src.title;
        for (let i = 1; taken(`${parent.disk_path}/${title}${ext}`); i++) title = i === 1 ? `${src.title} ${word}` : `${src.title} ${word} ${i}`;
        return add(src.kind, title, parent, `${parent.disk_path}/${title}${ext}`).ulid;
      }
      if (name === "list_binder_meta") {
        return nodes.map((x): BinderNodeMeta => ({ ...x, synopsis: null, label: null, status: null, word_count: null, target: null, deadline: null }));
      }
      throw { kind: "internal", message: `unexpected ${name}` };
    },
    listen: () => () => undefined,
  });
  return { nodes, calls };
}

afterEach(() => {
  setBridge(null);
  binder.value = tree.emptyTree();
  selected.value = null;
  errors.value = [];
  locale.value = "en";
});

describe("new story-bible entries", () => {
  it("makes the story bible once when two entries are asked for before it exists", async () => {
    const { nodes, calls } = project();
    const made = await Promise.all([createBibleNode("document"), createBibleNode("document")]);
    expect(errors.value).toEqual([]);
    expect(nodes.filter((x) => x.parent_ulid === null).map((x) => x.disk_path)).toEqual(["StoryBible"]);
    expect(made.map((x) => x?.disk_path)).toEqual(["StoryBible/Untitled entry.md", "StoryBible/Untitled entry-2.md"]);
    expect(bibleRoot.value?.disk_path).toBe("StoryBible");
    // An entry is made by the story bible, with its type, never as a bare binder document.
    expect(calls.filter((c) => c.name !== "list_binder_meta").map((c) => [c.name, c.args.args?.entryType])).toEqual([
      ["create_story_entry_cmd", "note"],
      ["create_story_entry_cmd", "note"],
    ]);
  });

  it.each([
    ["the selected folder", "StoryBible/People/Kin", "StoryBible/People/Kin"],
    ["the selected entry's folder", "StoryBible/People/Orla.md", "StoryBible/People"],
    ["the story bible itself", "StoryBible", "StoryBible"],
    ["the story bible, for a manuscript node", "Chapter.md", "StoryBible"],
  ])("puts an entry and a folder into %s", async (_, chosen, folder) => {
    const { nodes } = project();
    const bible: BinderNode = { ulid: "B", kind: "folder", title: "StoryBible", parent_ulid: null, order: 0, trashed: false, disk_path: "StoryBible", scope: "manuscript" };
    const people: BinderNode = { ...bible, ulid: "P", title: "People", parent_ulid: "B", disk_path: "StoryBible/People", scope: "bible" };
    nodes.push(bible, people,
      { ...people, ulid: "K", title: "Kin", parent_ulid: "P", disk_path: "StoryBible/People/Kin" },
      { ...people, ulid: "O", kind: "document", title: "Orla", parent_ulid: "P", disk_path: "StoryBible/People/Orla.md" },
      { ...bible, ulid: "C", kind: "document", title: "Chapter", disk_path: "Chapter.md", order: 1 });
    await loadBinder();
    selected.value = nodes.find((x) => x.disk_path === chosen)!.ulid;
    const entry = await createBibleNode("document");
    const made = await createBibleNode("folder");
    expect(errors.value).toEqual([]);
    expect(entry?.disk_path).toBe(`${folder}/Untitled entry.md`);
    expect(made?.disk_path).toBe(`${folder}/New folder`);
    expect(selected.value).toBe(made?.ulid);
  });
});

describe("duplicating story-bible nodes", () => {
  it("copies an entry beside it through the story bible, in the interface's language", async () => {
    const { calls } = project();
    const orla = await createBibleNode("document");
    locale.value = "es";
    const copy = await duplicateBibleNode(orla!.ulid);
    expect(errors.value).toEqual([]);
    expect(copy?.disk_path).toBe("StoryBible/Untitled entry Copia.md");
    expect(selected.value).toBe(copy?.ulid);
    expect(calls.find((c) => c.name === "duplicate_bible_node_cmd")?.args).toEqual({ srcUlid: orla!.ulid, targetParentPath: "StoryBible", locale: "es" });
  });
});

// A reply comes a while after the request; a row the writer chose meanwhile stays chosen.
describe("a reply selects the node made only if the writer has chosen nothing since", () => {
  it.each([
    ["a new entry", () => createBibleNode("document")],
    ["a new folder", () => createBibleNode("folder")],
    ["a duplicate", () => duplicateBibleNode("O")],
  ])("%s", async (_, ask) => {
    const { nodes } = project();
    const bible: BinderNode = { ulid: "B", kind: "folder", title: "StoryBible", parent_ulid: null, order: 0, trashed: false, disk_path: "StoryBible", scope: "manuscript" };
    nodes.push(bible,
      { ...bible, ulid: "O", kind: "document", title: "Orla", parent_ulid: "B", disk_path: "StoryBible/Orla.md", scope: "bible" },
      { ...bible, ulid: "T", kind: "document", title: "Tam", parent_ulid: "B", order: 1, disk_path: "StoryBible/Tam.md", scope: "bible" });
    await loadBinder();
    selected.value = "O";
    const pending = ask();
    selected.value = "T";
    const made = await pending;
    expect(errors.value).toEqual([]);
    expect(made).toBeDefined();
    expect(selected.value).toBe("T");
    // Chosen and chosen back is still the writer's choice.
    selected.value = "O";
    const again = ask();
    selected.value = "T";
    selected.value = "O";
    await again;
    expect(selected.value).toBe("O");
    // Untouched, the selection goes to what was made.
    const last = await ask();
    expect(selected.value).toBe(last?.ulid);
  });
});
