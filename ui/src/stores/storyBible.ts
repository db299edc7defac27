// The story bible as the binder shows it: the top-level folder "StoryBible" and what is below
// it (scope "bible" in the listings), kept apart from the manuscript. Its entries and folders
// are made and duplicated by the story bible's own commands.
import { computed, effect, signal } from "@preact/signals";
import type { BinderNode } from "../commands";
import { call } from "../ipc";
import { locale, t } from "../i18n";
import * as tree from "../lib/tree";
import { binder, loadBinder, selected, toggle } from "./binder";
import { flushAll } from "./editor";
import { attempt } from "./errors";

export const BIBLE_FOLDER = "StoryBible";
export const bibleExpanded = signal<ReadonlySet<string>>(new Set());

// The story-bible folder: the first top-level folder named exactly "StoryBible".
export const bibleRoot = computed<BinderNode | null>(() => {
  const tr = binder.value;
  for (const id of tr.children.get(tree.ROOT) ?? []) {
    const n = tr.nodes.get(id);
    if (n?.kind === "folder" && n.disk_path === BIBLE_FOLDER) return n;
  }
  return null;
});

export function isBibleNode(n: BinderNode): boolean {
  return n.scope === "bible" || n.disk_path === BIBLE_FOLDER || n.disk_path.startsWith(`${BIBLE_FOLDER}/`);
}

export const bibleRows = computed<tree.Row[]>(() => {
  const root = bibleRoot.value;
  if (!root) return [];
  const tr = binder.value;
  const rows: tree.Row[] = [];
  const walk = (key: string, depth: number) => {
    for (const id of tr.children.get(key) ?? []) {
      const node = tr.nodes.get(id)!;
      const kids = tr.children.get(id) ?? [];
      rows.push({ node, depth, hasChildren: kids.length > 0 });
      if (bibleExpanded.value.has(id)) walk(id, depth + 1);
    }
  };
  walk(root.ulid, 0);
  return rows;
});

export function toggleBible(ulid: string, open?: boolean): void {
  const next = new Set(bibleExpanded.value);
  if (open ?? !next.has(ulid)) next.add(ulid);
  else next.delete(ulid);
  bibleExpanded.value = next;
}

// The folder a new entry goes into, by its path: the selected bible folder, the selected entry's
// folder, or the story bible itself. The native side makes a missing folder under the binder's
// lock, so two entries asked for before the story bible exists share one.
function targetFolder(): string {
  const root = bibleRoot.value;
  const sel = selected.value ? binder.value.nodes.get(selected.value) : undefined;
  if (!root || !sel || !isBibleNode(sel) || sel.ulid === root.ulid) return BIBLE_FOLDER;
  const folder = sel.kind === "folder" ? sel : sel.parent_ulid ? binder.value.nodes.get(sel.parent_ulid) : undefined;
  return folder?.kind === "folder" && isBibleNode(folder) ? folder.disk_path : BIBLE_FOLDER;
}

// The type a new entry from "+" gets, as the import's dialog proposes.
export const NEW_ENTRY_TYPE = "note";

// The selection's changes but those of a reply below: a node made is selected only if no other
// row has been chosen since it was asked for, so that the writer's later click wins.
let choices = 0;
let revealing = false;
effect(() => {
  void selected.value;
  if (!revealing) choices++;
});

// Shows a node the native side just made, and selects it unless the selection has changed since
// it was asked for (`asked`: the count of choices then).
async function reveal(ulid: string, asked: number): Promise<BinderNode | undefined> {
  await loadBinder();
  const node = binder.value.nodes.get(ulid);
  const parent = node?.parent_ulid;
  if (parent) {
    if (parent !== bibleRoot.value?.ulid) toggleBible(parent, true);
    toggle(parent, true);
  }
  if (choices === asked) {
    revealing = true;
    try {
      selected.value = ulid;
    } finally {
      revealing = false;
    }
  }
  return node;
}

// A new entry (with its type in its front matter and its index row) or folder (with its
// .folder.json), as the story bible makes them.
export async function createBibleNode(kind: "document" | "folder"): Promise<BinderNode | undefined> {
  const asked = choices;
  const parentPath = targetFolder();
  const ulid = await attempt(() =>
    kind === "folder"
      ? call("create_bible_folder_cmd", { args: { title: t("bible.untitledFolder"), parentPath } }).then((n) => n.ulid)
      : call("create_story_entry_cmd", { args: { entryType: NEW_ENTRY_TYPE, title: t("bible.untitledEntry"), parentPath } }).then((e) => e.ulid),
  );
  return ulid ? reveal(ulid, asked) : undefined;
}

// The copy of an entry or folder (with all below it) beside it, named "… Copy" in the interface's
// language; the copy is selected, as a new entry is.
export async function duplicateBibleNode(ulid: string): Promise<BinderNode | undefined> {
  const node = binder.value.nodes.get(ulid);
  const parent = node?.parent_ulid ? binder.value.nodes.get(node.parent_ulid) : undefined;
  if (!node || !parent) return undefined;
  const asked = choices;
  // The copy is made from the files on disk: the typing not yet saved goes there first.
  await flushAll();
  const copy = await attempt(() => call("duplicate_bible_node_cmd", { srcUlid: ulid, targetParentPath: parent.disk_path, locale: locale.value }));
  return copy ? reveal(copy, asked) : undefined;
}
