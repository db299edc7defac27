// The binder of the open project: the tree signal, the selection and the node commands, each
// reply applied to the tree (the commands emit no events), the watcher's events followed.
import { batch, signal } from "@preact/signals";
import type { BinderNode } from "../commands";
import { call, on } from "../ipc";
import { locale, t } from "../i18n";
import * as tree from "../lib/tree";
import { attempt, showError } from "./errors";
import { closeForPathChange, current, documentChanged, documentMoved, flushAll, openDocument } from "./editor";

export const binder = signal<tree.Tree>(tree.emptyTree());
export const expanded = signal<ReadonlySet<string>>(new Set());
export const selected = signal<string | null>(null);
export const renaming = signal<string | null>(null);
export const meta = signal<Map<string, { synopsis: string | null; label: string | null; status: string | null }>>(new Map());
// Whether the open project's listing has come: until then an empty tree says nothing about the
// project (its binder is not "empty", only not read yet).
export const listed = signal(false);

// Bumped by every change to the tree: a listing asked before one is older than the tree.
let changes = 0;
// Bumped when the tree is emptied for another project (or none): a listing asked before belongs
// to the project that was open, and is never applied.
let projectSeq = 0;

function update(fn: (t: tree.Tree) => void): void {
  const next = tree.cloneTree(binder.value);
  fn(next);
  binder.value = next;
  changes += 1;
}

export function resetBinder(): void {
  binder.value = tree.emptyTree();
  expanded.value = new Set();
  selected.value = null;
  renaming.value = null;
  listed.value = false;
  projectSeq += 1;
  changes += 1;
}

// How many times a listing is asked again when the tree changed while it was on its way.
const RELIST_LIMIT = 3;

export async function loadBinder(): Promise<void> {
  const of = projectSeq;
  try {
    // A reply, a watcher's event or another listing applied meanwhile is newer than this listing,
    // which would put the tree back: it is asked again (a burst of changes: the last one stands).
    let at = changes;
    let listing = await call("list_binder_meta", {});
    for (let again = 0; of === projectSeq && again < RELIST_LIMIT && changes !== at; again++) {
      at = changes;
      listing = await call("list_binder_meta", {});
    }
    if (of !== projectSeq) return;
    const next = tree.fromListing(listing, binder.value.trash);
    const fields = new Map(listing.map((n) => [n.ulid, { synopsis: n.synopsis, label: n.label, status: n.status }]));
    // One update: the rows come with their labels, and the views recompute once.
    batch(() => {
      binder.value = next;
      meta.value = fields;
      listed.value = true;
    });
    changes += 1;
  } catch (e) {
    // About a project no longer open: the writer, now in another, is not told.
    if (of === projectSeq) showError(e);
  }
}


export function toggle(ulid: string, open?: boolean): void {
  const next = new Set(expanded.value);
  if (open ?? !next.has(ulid)) next.add(ulid);
  else next.delete(ulid);
  expanded.value = next;
}

// The folder a new node goes into: the selected folder, or the selected node's parent.
function targetParent(): string | null {
  const sel = selected.value ? binder.value.nodes.get(selected.value) : undefined;
  if (!sel) return null;
  return sel.kind === "folder" ? sel.ulid : sel.parent_ulid;
}

// The writer's choice (the selected row, the open document) when a command is asked: its reply
// selects or opens something only while that choice still stands, or a click meanwhile is undone.
function choiceNow(): () => boolean {
  const sel = selected.value;
  const open = current.value;
  return () => selected.value === sel && current.value === open;
}

export async function createNode(kind: "document" | "folder"): Promise<BinderNode | undefined> {
  const unchanged = choiceNow();
  const parent = targetParent();
  const title = kind === "folder" ? t("binder.untitledFolder") : t("binder.untitledDocument");
  const node = await attempt(() => call("create_node", { args: { parent_ulid: parent, kind, title } }));
  if (!node) return undefined;
  update((tr) => tree.addNode(tr, node));
  if (parent) toggle(parent, true);
  if (unchanged()) selected.value = node.ulid;
  return node;
}

// The node and its subtree: the sessions a path change touches.
function subtree(ulid: string): string[] {
  return [ulid, ...tree.descendants(binder.value, ulid)];
}

// The document that was shown opens again, at the path the tree now gives it, unless the writer
// has opened another meanwhile.
function reopen(ulid: string | null): void {
  const n = ulid ? binder.value.nodes.get(ulid) : undefined;
  if (n && current.value === null) void openDocument(n.ulid, n.disk_path);
}

// Path changes on their way, and the document shown before them: it opens again once the last
// has come back (a second move made before the first one's reply leaves no file at the first
// one's place).
let pathChanges = 0;
let shownBefore: string | null = null;

function pathChangeAsked(shown: string | null): void {
  pathChanges += 1;
  if (shown) shownBefore = shown;
}

function pathChangeDone(): void {
  pathChanges -= 1;
  if (pathChanges > 0) return;
  const shown = shownBefore;
  shownBefore = null;
  reopen(shown);
}

export async function rename(ulid: string, title: string): Promise<void> {
  renaming.value = null;
  const current = binder.value.nodes.get(ulid);
  if (!current || title.trim() === "" || title === current.title) return;
  const closed = await closeForPathChange(subtree(ulid));
  if (!closed) return;
  pathChangeAsked(closed.shown);
  const node = await attempt(() => call("rename_node", { ulid, newTitle: title }));
  if (node) update((tr) => tree.renameNode(tr, node));
  pathChangeDone();
}

export async function move(ulid: string, newParent: string | null, newOrder: number): Promise<void> {
  if (!tree.canMoveInto(binder.value, ulid, newParent)) return;
  const node = binder.value.nodes.get(ulid);
  if (!node) return;
  // Moving down inside one list: the slot counts the node itself.
  let order = newOrder;
  if ((node.parent_ulid ?? null) === newParent && node.order < newOrder) order -= 1;
  if ((node.parent_ulid ?? null) === newParent && node.order === order) return;
  const closed = await closeForPathChange(subtree(ulid));
  if (!closed) return;
  pathChangeAsked(closed.shown);
  const change = await attempt(() => call("move_node", { ulid, newParentUlid: newParent, newOrder: order }));
  if (change) {
    update((tr) => tree.moveNode(tr, change, newParent, order));
    if (newParent) toggle(newParent, true);
  }
  pathChangeDone();
}

// The node moved past its sibling above (or below), as a drop there would; nothing at either end.
export async function moveAmongSiblings(ulid: string, up: boolean): Promise<void> {
  const node = binder.value.nodes.get(ulid);
  if (!node) return;
  const siblings = binder.value.children.get(node.parent_ulid ?? tree.ROOT) ?? [];
  const at = siblings.indexOf(ulid);
  const other = at < 0 ? undefined : binder.value.nodes.get(siblings[up ? at - 1 : at + 1] ?? "");
  if (other) await move(ulid, node.parent_ulid ?? null, other.order + (up ? 0 : 1));
}

export async function trash(ulid: string): Promise<void> {
  const closed = await closeForPathChange(subtree(ulid));
  if (!closed) return;
  pathChangeAsked(closed.shown);
  const change = await attempt(() => call("trash_node", { ulid }));
  if (change) update((tr) => tree.trashNode(tr, change));
  // The trashed document has left the tree: nothing of it opens again.
  pathChangeDone();
  if (!change) return;
  if (selected.value === ulid) selected.value = null;
}

// The restored node is selected, unless the writer has chosen another meanwhile. True when it
// was restored.
export async function restore(ulid: string): Promise<boolean> {
  const unchanged = choiceNow();
  const change = await attempt(() => call("restore_node", { ulid }));
  if (!change) return false;
  update((tr) => tree.dropFromTrash(tr, ulid));
  await loadBinder();
  if (unchanged() && binder.value.nodes.has(ulid)) selected.value = ulid;
  return true;
}

export async function deleteForever(ulid: string): Promise<void> {
  const done = await attempt(() => call("delete_node_permanent", { ulid }).then(() => true));
  if (done) update((tr) => tree.dropFromTrash(tr, ulid));
}

export async function duplicate(ulid: string): Promise<void> {
  const node = binder.value.nodes.get(ulid);
  if (!node) return;
  const unchanged = choiceNow();
  // The copy is made from the files on disk: the typing not yet saved goes there first.
  await flushAll();
  const copy = await attempt(() =>
    call("duplicate_node_cmd", { srcUlid: ulid, targetParentUlid: node.parent_ulid, locale: locale.value }),
  );
  if (!copy) return;
  await loadBinder();
  if (unchanged()) selected.value = copy;
}

export async function setSectionType(ulid: string, sectionType: string | null): Promise<void> {
  const ok = await attempt(() => call("set_section_type_cmd", { ulid, sectionType }).then(() => true));
  if (ok)
    update((tr) => {
      const n = tr.nodes.get(ulid);
      if (n) {
        if (sectionType) n.section_type = sectionType;
        else delete n.section_type;
      }
    });
}

export function nodeByPath(path: string): BinderNode | undefined {
  for (const n of binder.value.nodes.values()) if (n.disk_path === path) return n;
  return undefined;
}

// The watcher's and cloud sync's events, for the life of the page.
export function followBinderEvents(): void {
  on("binder-node-added", (p) => {
    const node = p.node;
    if (!node || typeof node.ulid !== "string") return;
    update((tr) => tree.addNode(tr, node));
    // A known document announced again was moved outside: its open session follows the file.
    documentMoved(node.ulid, node.disk_path);
  });
  on("binder-node-removed", (p) => update((tr) => tree.removeNode(tr, p.ulid)));
  on("binder-reload", () => void loadBinder());
  on("document-changed", (p) => {
    const node = nodeByPath(p.path);
    if (node) void documentChanged(node.ulid, p.new_hash);
  });
}
