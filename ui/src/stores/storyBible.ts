// The story bible as the binder shows it: the top-level folder "StoryBible" and what is below
// it (scope "bible" in the listings), kept apart from the manuscript. New folders and entries
// are ordinary binder nodes created inside it.
import { computed, signal } from "@preact/signals";
import type { BinderNode } from "../commands";
import { call } from "../ipc";
import { t } from "../i18n";
import * as tree from "../lib/tree";
import { binder, loadBinder, selected, toggle } from "./binder";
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

// The folder a new entry goes into: the selected bible folder, the selected entry's folder, or
// the story bible itself (made first when the project has none).
// A second entry asked for while the folder is being made waits for that one: making it twice
// would leave a stray "StoryBible 2" folder in the manuscript.
let making: Promise<BinderNode | null> | null = null;

function makeRoot(): Promise<BinderNode | null> {
  making ??= (async () => {
    const made = await attempt(() => call("create_node", { args: { parent_ulid: null, kind: "folder", title: BIBLE_FOLDER } }));
    if (made) await loadBinder();
    return bibleRoot.value;
  })().finally(() => (making = null));
  return making;
}

async function targetFolder(): Promise<string | null> {
  const root = bibleRoot.value ?? (await makeRoot());
  if (!root) return null;
  const sel = selected.value ? binder.value.nodes.get(selected.value) : undefined;
  if (sel && isBibleNode(sel) && sel.ulid !== root.ulid) return sel.kind === "folder" ? sel.ulid : (sel.parent_ulid ?? root.ulid);
  return root.ulid;
}

export async function createBibleNode(kind: "document" | "folder"): Promise<BinderNode | undefined> {
  const parent = await targetFolder();
  if (!parent) return undefined;
  const title = kind === "folder" ? t("bible.untitledFolder") : t("bible.untitledEntry");
  const node = await attempt(() => call("create_node", { args: { parent_ulid: parent, kind, title } }));
  if (!node) return undefined;
  await loadBinder();
  if (parent !== bibleRoot.value?.ulid) toggleBible(parent, true);
  toggle(parent, true);
  selected.value = node.ulid;
  return node;
}
