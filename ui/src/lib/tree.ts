// The binder tree as the interface holds it: nodes by ULID and ordered child lists, with the
// replies of the node commands and the watcher's events applied in place. Pure: no signals.
import type { BinderNode, NodePathChange } from "../commands";

export const ROOT = "";

export interface TrashEntry {
  ulid: string;
  title: string;
  kind: BinderNode["kind"];
  disk_path: string;
}

export interface Tree {
  nodes: Map<string, BinderNode>;
  children: Map<string, string[]>; // parent ULID (ROOT for the top level) → ordered child ULIDs
  trash: TrashEntry[];
}

export function emptyTree(): Tree {
  return { nodes: new Map(), children: new Map(), trash: [] };
}

const parentKey = (n: { parent_ulid: string | null }) => n.parent_ulid ?? ROOT;

// From a listing (depth-first pre-order). Trashed nodes of the listing go to the Trash view.
export function fromListing(list: BinderNode[], keepTrash: TrashEntry[] = []): Tree {
  const t = emptyTree();
  for (const n of list) {
    if (n.trashed) {
      t.trash.push({ ulid: n.ulid, title: n.title, kind: n.kind, disk_path: n.disk_path });
      continue;
    }
    t.nodes.set(n.ulid, { ...n });
  }
  for (const n of t.nodes.values()) {
    const k = parentKey(n);
    if (k !== ROOT && !t.nodes.has(k)) continue;
    const list = t.children.get(k) ?? [];
    list.push(n.ulid);
    t.children.set(k, list);
  }
  for (const list of t.children.values()) list.sort((a, b) => t.nodes.get(a)!.order - t.nodes.get(b)!.order);
  // A trashed folder's children are listed unmarked under it, at paths outside the Trash: they
  // leave with it, or the palette and the statistics would offer them as live documents.
  const live = new Set(descendants(t, ROOT));
  for (const id of [...t.nodes.keys()]) {
    if (live.has(id)) continue;
    t.nodes.delete(id);
    t.children.delete(id);
  }
  for (const e of keepTrash) if (!t.trash.some((x) => x.ulid === e.ulid) && !t.nodes.has(e.ulid)) t.trash.push(e);
  return t;
}

function renumber(t: Tree, key: string): void {
  (t.children.get(key) ?? []).forEach((id, i) => {
    const n = t.nodes.get(id);
    if (n) n.order = i;
  });
}

function detach(t: Tree, ulid: string): void {
  const n = t.nodes.get(ulid);
  if (!n) return;
  const key = parentKey(n);
  t.children.set(key, (t.children.get(key) ?? []).filter((id) => id !== ulid));
  renumber(t, key);
}

export function descendants(t: Tree, ulid: string): string[] {
  const out: string[] = [];
  const walk = (id: string) => {
    for (const c of t.children.get(id) ?? []) {
      out.push(c);
      walk(c);
    }
  };
  walk(ulid);
  return out;
}

// Rewrites the disk paths of a moved subtree: its old folder prefix becomes the new one.
function repath(t: Tree, ulid: string, oldPath: string, newPath: string): void {
  const n = t.nodes.get(ulid);
  if (n) n.disk_path = newPath;
  for (const id of descendants(t, ulid)) {
    const d = t.nodes.get(id)!;
    if (d.disk_path.startsWith(oldPath + "/")) d.disk_path = newPath + d.disk_path.slice(oldPath.length);
  }
}

// A node added by a reply (create_node) or by the watcher; a repeat replaces the record.
export function addNode(t: Tree, node: BinderNode): void {
  if (t.nodes.has(node.ulid)) detach(t, node.ulid);
  t.nodes.set(node.ulid, { ...node });
  const key = parentKey(node);
  const list = [...(t.children.get(key) ?? [])];
  list.splice(Math.min(node.order, list.length), 0, node.ulid);
  t.children.set(key, list);
  renumber(t, key);
}

export function removeNode(t: Tree, ulid: string): void {
  detach(t, ulid);
  for (const id of [ulid, ...descendants(t, ulid)]) {
    t.nodes.delete(id);
    t.children.delete(id);
  }
}

export function renameNode(t: Tree, node: BinderNode): void {
  const n = t.nodes.get(node.ulid);
  if (!n) return;
  const oldPath = n.disk_path;
  Object.assign(n, { title: node.title, section_type: node.section_type });
  if (node.disk_path !== oldPath) repath(t, node.ulid, oldPath, node.disk_path);
}

// move_node's reply, with the position the writer asked for.
export function moveNode(t: Tree, change: NodePathChange, newParent: string | null, newOrder: number): void {
  const n = t.nodes.get(change.ulid);
  if (!n) return;
  detach(t, change.ulid);
  n.parent_ulid = newParent;
  const key = newParent ?? ROOT;
  const list = [...(t.children.get(key) ?? [])];
  list.splice(Math.min(newOrder, list.length), 0, change.ulid);
  t.children.set(key, list);
  renumber(t, key);
  repath(t, change.ulid, change.old_disk_path, change.new_disk_path);
}

// trash_node's reply: the node leaves the tree (with its subtree) and stands in the Trash view.
export function trashNode(t: Tree, change: NodePathChange): void {
  const n = t.nodes.get(change.ulid);
  if (!n) return;
  t.trash.push({ ulid: n.ulid, title: n.title, kind: n.kind, disk_path: change.new_disk_path });
  removeNode(t, change.ulid);
}

export function dropFromTrash(t: Tree, ulid: string): void {
  t.trash = t.trash.filter((e) => e.ulid !== ulid);
}

// Whether `ulid` may be dropped into `parent` (not into itself or its own subtree).
export function canMoveInto(t: Tree, ulid: string, parent: string | null): boolean {
  if (parent === null) return true;
  if (parent === ulid) return false;
  if (descendants(t, ulid).includes(parent)) return false;
  return t.nodes.get(parent)?.kind === "folder";
}

export interface Row {
  node: BinderNode;
  depth: number;
  hasChildren: boolean;
}

// The rows a reader sees: the pre-order walk through expanded folders only.
export function visibleRows(t: Tree, expanded: ReadonlySet<string>): Row[] {
  const rows: Row[] = [];
  const walk = (key: string, depth: number) => {
    for (const id of t.children.get(key) ?? []) {
      const node = t.nodes.get(id)!;
      const kids = t.children.get(id) ?? [];
      rows.push({ node, depth, hasChildren: kids.length > 0 });
      if (expanded.has(id)) walk(id, depth + 1);
    }
  };
  walk(ROOT, 0);
  return rows;
}

export function cloneTree(t: Tree): Tree {
  return {
    nodes: new Map([...t.nodes].map(([k, v]) => [k, { ...v }])),
    children: new Map([...t.children].map(([k, v]) => [k, [...v]])),
    trash: [...t.trash],
  };
}
