import { describe, expect, it } from "vitest";
import type { BinderNode } from "../commands";
import * as tree from "./tree";

const node = (ulid: string, parent: string | null, order: number, kind: BinderNode["kind"] = "document", path = ulid): BinderNode => ({
  ulid, kind, title: ulid, parent_ulid: parent, order, trashed: false, disk_path: path, scope: "manuscript",
});

// A (folder) with A1, A2; then B.
const listing = () => [
  node("A", null, 0, "folder", "A"),
  node("A1", "A", 0, "document", "A/A1.md"),
  node("A2", "A", 1, "document", "A/A2.md"),
  node("B", null, 1, "document", "B.md"),
];
const ids = (t: tree.Tree, key = tree.ROOT) => t.children.get(key) ?? [];

describe("binder tree", () => {
  it("builds ordered lists and the visible rows through expanded folders only", () => {
    const t = tree.fromListing(listing());
    expect(ids(t)).toEqual(["A", "B"]);
    expect(tree.visibleRows(t, new Set()).map((r) => r.node.ulid)).toEqual(["A", "B"]);
    expect(tree.visibleRows(t, new Set(["A"])).map((r) => [r.node.ulid, r.depth])).toEqual([["A", 0], ["A1", 1], ["A2", 1], ["B", 0]]);
  });

  it("applies a move: lists renumbered and the subtree's paths follow", () => {
    const t = tree.fromListing(listing());
    tree.moveNode(t, { ulid: "A", old_disk_path: "A", new_disk_path: "Part/A" }, null, 1);
    expect(ids(t)).toEqual(["B", "A"]);
    expect(t.nodes.get("A")!.order).toBe(1);
    expect(t.nodes.get("A1")!.disk_path).toBe("Part/A/A1.md");
    tree.moveNode(t, { ulid: "B", old_disk_path: "B.md", new_disk_path: "Part/A/B.md" }, "A", 0);
    expect(ids(t)).toEqual(["A"]);
    expect(ids(t, "A")).toEqual(["B", "A1", "A2"]);
    expect(ids(t, "A").map((id) => t.nodes.get(id)!.order)).toEqual([0, 1, 2]);
  });

  it("keeps a trashed node (and its subtree) only in the Trash view, then restores and deletes", () => {
    const t = tree.fromListing(listing());
    tree.trashNode(t, { ulid: "A", old_disk_path: "A", new_disk_path: "Trash/A" });
    expect(ids(t)).toEqual(["B"]);
    expect(t.nodes.has("A1")).toBe(false);
    expect(t.nodes.get("B")!.order).toBe(0);
    expect(t.trash).toEqual([{ ulid: "A", title: "A", kind: "folder", disk_path: "Trash/A" }]);
    // A later listing (which lacks the trashed node) keeps the Trash view.
    const again = tree.fromListing([node("B", null, 0, "document", "B.md")], t.trash);
    expect(again.trash.map((e) => e.ulid)).toEqual(["A"]);
    tree.dropFromTrash(again, "A");
    expect(again.trash).toEqual([]);
  });

  it("keeps the subtree of a node the listing marks trashed out of the tree", () => {
    // After the project is opened again a trashed folder is listed at the top level, its
    // children under it unmarked, with paths that do not lead into the Trash.
    const listed = listing();
    listed[0] = { ...listed[0]!, trashed: true, disk_path: "Trash/A" };
    const t = tree.fromListing([...listed, node("A3", "A1", 0, "document", "A/A1/A3.md")]);
    expect(ids(t)).toEqual(["B"]);
    expect([...t.nodes.keys()]).toEqual(["B"]);
    expect(t.children.has("A1")).toBe(false);
    expect(t.trash.map((e) => e.ulid)).toEqual(["A"]);
  });

  it("applies added, renamed and removed nodes", () => {
    const t = tree.fromListing(listing());
    tree.addNode(t, node("C", "A", 1, "document", "A/C.md"));
    expect(ids(t, "A")).toEqual(["A1", "C", "A2"]);
    tree.addNode(t, node("C", "A", 1, "document", "A/C.md")); // a repeated event changes nothing
    expect(ids(t, "A")).toEqual(["A1", "C", "A2"]);
    tree.renameNode(t, { ...node("A", null, 0, "folder", "Act"), title: "Act" });
    expect(t.nodes.get("A")!.title).toBe("Act");
    expect(t.nodes.get("A2")!.disk_path).toBe("Act/A2.md");
    tree.removeNode(t, "A");
    expect(ids(t)).toEqual(["B"]);
    expect(t.nodes.size).toBe(1);
  });

  it.each([
    ["A", "A", false],
    ["A", "A1", false],
    ["B", "A", true],
    ["B", "A1", false], // a document is no folder
    ["A1", null, true],
  ] as const)("moving %s into %s is allowed: %s", (src, parent, ok) => {
    expect(tree.canMoveInto(tree.fromListing(listing()), src, parent)).toBe(ok);
  });
});
