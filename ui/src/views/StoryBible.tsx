// The story bible in the binder: its folders and entries (the "StoryBible" folder's subtree),
// apart from the manuscript, opened in the editor like documents.
import { useSignal } from "@preact/signals";
import { t } from "../i18n";
import type { Row } from "../lib/tree";
import { selected } from "../stores/binder";
import { current, openDocument } from "../stores/editor";
import * as sb from "../stores/storyBible";
import "./story-bible.css";

const FOLDER = "M1.5 3.5h4l1.5 1.5h7.5v8h-13z";
// An entry: a card with a bookmark, apart from the manuscript's pages.
const ENTRY = "M2.5 2.5h11v11h-11z M5 2.5v4l1.5-1l1.5 1v-4";

export function StoryBible() {
  const open = useSignal(true);
  const rows = sb.bibleRows.value;
  const root = sb.bibleRoot.value;
  const index = rows.findIndex((r) => r.node.ulid === selected.value);

  const activate = (r: Row) => {
    selected.value = r.node.ulid;
    if (r.node.kind === "folder") sb.toggleBible(r.node.ulid);
    else if (r.node.kind === "document") void openDocument(r.node.ulid, r.node.disk_path);
  };
  const focusRow = (i: number) => {
    const r = rows[i];
    if (r) selected.value = r.node.ulid;
    document.getElementById(`bible-${r?.node.ulid}`)?.scrollIntoView({ block: "nearest" });
  };
  const onKey = (e: KeyboardEvent) => {
    const r = rows[index];
    switch (e.key) {
      case "ArrowDown": focusRow(index < 0 ? 0 : Math.min(rows.length - 1, index + 1)); break;
      case "ArrowUp": focusRow(Math.max(0, index - 1)); break;
      case "Home": focusRow(0); break;
      case "End": focusRow(rows.length - 1); break;
      case "ArrowRight":
        if (r?.node.kind === "folder" && !sb.bibleExpanded.value.has(r.node.ulid)) sb.toggleBible(r.node.ulid, true);
        else focusRow(index + 1);
        break;
      case "ArrowLeft":
        if (r && sb.bibleExpanded.value.has(r.node.ulid)) sb.toggleBible(r.node.ulid, false);
        else if (r?.node.parent_ulid) focusRow(rows.findIndex((x) => x.node.ulid === r.node.parent_ulid));
        break;
      case "Enter": if (r) activate(r); break;
      default: return;
    }
    e.preventDefault();
  };

  return (
    <section class="story-bible" id="story-bible" aria-labelledby="bible-heading">
      <div class="bible-head">
        <button class="bible-toggle" id="bible-heading" aria-expanded={open.value} onClick={() => (open.value = !open.value)}>
          {open.value ? "▾" : "▸"} {t("bible.title")}
        </button>
        <span class="spacer" />
        <button class="quiet" id="bible-new-entry" title={t("bible.newEntry")} aria-label={t("bible.newEntry")} onClick={() => void sb.createBibleNode("document")}>+</button>
        <button class="quiet" id="bible-new-folder" title={t("bible.newFolder")} aria-label={t("bible.newFolder")} onClick={() => void sb.createBibleNode("folder")}>
          <svg class="icon" viewBox="0 0 16 16" width="13" height="13" aria-hidden="true"><path d="M1.5 3.5h4l1.5 1.5h7.5v8h-13z M8 7v4 M6 9h4" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
        </button>
      </div>
      {open.value &&
        (!root || rows.length === 0 ? (
          <p class="empty small">{root ? t("bible.emptyFolder") : t("bible.none")}</p>
        ) : (
          <div
            role="tree"
            id="bible-tree"
            class="bible-tree"
            tabIndex={0}
            aria-label={t("bible.title")}
            aria-activedescendant={index >= 0 ? `bible-${selected.value}` : undefined}
            onKeyDown={onKey}
          >
            {rows.map((r) => {
              const n = r.node;
              const isOpen = sb.bibleExpanded.value.has(n.ulid);
              return (
                <div
                  key={n.ulid}
                  role="treeitem"
                  id={`bible-${n.ulid}`}
                  data-ulid={n.ulid}
                  data-kind={n.kind}
                  aria-level={r.depth + 1}
                  aria-selected={selected.value === n.ulid}
                  aria-expanded={n.kind === "folder" ? isOpen : undefined}
                  class={`bible-row ${selected.value === n.ulid ? "selected" : ""} ${current.value?.ulid === n.ulid ? "current" : ""}`}
                  style={{ paddingLeft: `${0.5 + r.depth * 1.1}rem` }}
                  onClick={() => activate(r)}
                >
                  <span class="twisty" aria-hidden="true">{n.kind === "folder" ? (isOpen ? "▾" : r.hasChildren ? "▸" : "▹") : ""}</span>
                  <svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
                    <path d={n.kind === "folder" ? FOLDER : ENTRY} fill="none" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round" />
                  </svg>
                  <span class="title">{n.title}</span>
                </div>
              );
            })}
          </div>
        ))}
    </section>
  );
}
