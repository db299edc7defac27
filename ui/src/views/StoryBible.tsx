// The story bible in the binder: its folders and entries (the "StoryBible" folder's subtree),
// apart from the manuscript, opened in the editor like documents. A document is imported into
// a folder from the toolbar, a folder's context menu, or by dropping a file from outside on it.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { t } from "../i18n";
import type { Row } from "../lib/tree";
import { useRowWindow } from "../lib/windowing";
import { binder, moveAmongSiblings, rename, renaming, selected, trash } from "../stores/binder";
import { current, openDocument } from "../stores/editor";
import * as sb from "../stores/storyBible";
import { dropFilesToImport, importFolderOf, pickDocumentToImport } from "../stores/storybible-import";
import "./story-bible.css";
import "./storybible-import.css";

const ROW = 26; // px, fixed so that only the rows in view are drawn

const carriesFiles = (e: DragEvent) => !!e.dataTransfer && [...e.dataTransfer.types].includes("Files");

const FOLDER = "M1.5 3.5h4l1.5 1.5h7.5v8h-13z";
// An entry: a card with a bookmark, apart from the manuscript's pages.
const ENTRY = "M2.5 2.5h11v11h-11z M5 2.5v4l1.5-1l1.5 1v-4";

export function StoryBible() {
  const open = useSignal(true);
  const rows = sb.bibleRows.value;
  const root = sb.bibleRoot.value;
  const index = rows.findIndex((r) => r.node.ulid === selected.value);
  const win = useRowWindow(rows.length, ROW);
  // The folder under a file being dragged in ("" for the story bible itself), and the open
  // context menu.
  const dropOn = useSignal<string | null>(null);
  const menu = useSignal<{ x: number; y: number; folder: string | null; ulid: string } | null>(null);
  // Rename on an entry chosen here (the palette's, F2): its row shows, so that the field does.
  const renamed = renaming.value ? binder.value.nodes.get(renaming.value) : undefined;
  const renamingHere = !!renamed && sb.isBibleNode(renamed);
  useEffect(() => {
    if (!renamed || !renamingHere) return;
    open.value = true;
    for (let up = renamed.parent_ulid; up && up !== root?.ulid; up = binder.value.nodes.get(up)?.parent_ulid ?? null) sb.toggleBible(up, true);
  }, [renaming.value]);
  // The chosen row is scrolled into view however it was chosen (the keys, a new entry, the
  // palette), and the row being renamed is always drawn, so that its field stays.
  const renamingAt = renamingHere ? rows.findIndex((r) => r.node.ulid === renamed.ulid) : -1;
  useEffect(() => void win.show(index), [index]);
  useEffect(() => void win.show(renamingAt), [renamingAt]);
  const drawn = rows.slice(win.first, win.last).map((r, i) => ({ r, at: win.first + i }));
  if (renamingAt >= 0 && (renamingAt < win.first || renamingAt >= win.last)) drawn.push({ r: rows[renamingAt]!, at: renamingAt });
  useEffect(() => {
    if (!menu.value) return;
    // The menu takes the focus each time it opens (the page's autofocus acts only once).
    document.getElementById("bible-import-here")?.focus();
    const close = () => (menu.value = null);
    // Escape takes the menu away with the focus it held: the tree gets it back.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      close();
      document.getElementById("bible-tree")?.focus();
    };
    window.addEventListener("click", close);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("click", close);
      window.removeEventListener("keydown", onKey);
    };
  }, [menu.value]);

  const dragOver = (e: DragEvent, target: string) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.stopPropagation();
    if (e.dataTransfer) e.dataTransfer.dropEffect = "copy";
    dropOn.value = target;
  };
  const dropInto = (e: DragEvent, folder: string | null) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.stopPropagation();
    dropOn.value = null;
    dropFilesToImport(e.dataTransfer?.files, folder);
  };
  // A row takes a dropped file into itself (a folder) or into its folder (an entry).
  const rowFolder = (r: Row) => {
    const f = r.node.kind === "folder" ? r.node : r.node.parent_ulid ? binder.value.nodes.get(r.node.parent_ulid) : undefined;
    return f && f.disk_path !== sb.BIBLE_FOLDER ? f.ulid : "";
  };

  const activate = (r: Row) => {
    selected.value = r.node.ulid;
    if (r.node.kind === "folder") sb.toggleBible(r.node.ulid);
    else if (r.node.kind === "document") void openDocument(r.node.ulid, r.node.disk_path);
  };
  const focusRow = (i: number) => {
    const r = rows[i];
    if (!r) return;
    selected.value = r.node.ulid;
    win.show(i);
  };
  // The row's menu, where a right click puts it or, from the keyboard, below the row's title:
  // the row scrolled into view first, its place taken from the box (it may not be drawn yet).
  const openMenu = (n: Row["node"], x?: number, y?: number) => {
    selected.value = n.ulid;
    const i = rows.findIndex((r) => r.node.ulid === n.ulid);
    const box = x === undefined || y === undefined ? win.show(i) : null;
    const at = box?.getBoundingClientRect();
    const bottom = box && at ? at.top + (i + 1) * ROW - box.scrollTop : 0;
    menu.value = { x: x ?? (at ? at.left + 16 : 0), y: y ?? bottom, folder: importFolderOf(n), ulid: n.ulid };
  };
  // Up and Down (and Home, End) go from item to item, round at the ends, as in a menu.
  const onMenuKey = (e: KeyboardEvent) => {
    const items = [...(e.currentTarget as HTMLElement).querySelectorAll<HTMLElement>('[role="menuitem"]')];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const n = items.length;
    const to = { ArrowDown: (at + 1) % n, ArrowUp: (at - 1 + n) % n, Home: 0, End: n - 1 }[e.key];
    if (to === undefined || n === 0) return;
    e.preventDefault();
    items[to]?.focus();
  };
  const onKey = (e: KeyboardEvent) => {
    if (renaming.value) return;
    const r = rows[index];
    // Ctrl+Up and Ctrl+Down move the entry past its sibling, as in the manuscript's tree.
    if ((e.ctrlKey || e.metaKey) && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
      e.preventDefault();
      if (r) void moveAmongSiblings(r.node.ulid, e.key === "ArrowUp");
      return;
    }
    // The context-menu key and Shift+F10 open the row's menu a right click opens.
    if (e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey && !e.ctrlKey && !e.altKey)) {
      e.preventDefault();
      if (r) openMenu(r.node);
      return;
    }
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
      case "F2": if (r) renaming.value = r.node.ulid; break;
      case "Delete":
        if (r) {
          // The row after it and its subtree, or the one before: chosen once the row has left.
          const next = rows.slice(index + 1).find((x) => x.depth <= r.depth) ?? rows[index - 1];
          void trash(r.node.ulid).then(() => {
            if (selected.value === null && next && binder.value.nodes.has(next.node.ulid)) selected.value = next.node.ulid;
            // The last entry gone, the tree leaves the page: "New entry" takes the focus.
            else if (!next && !binder.value.nodes.has(r.node.ulid)) document.getElementById("bible-new-entry")?.focus();
          });
        }
        break;
      default: return;
    }
    e.preventDefault();
  };

  return (
    <section
      class={`story-bible ${dropOn.value === "" ? "sb-drop" : ""}`}
      id="story-bible"
      aria-labelledby="bible-heading"
      onDragOver={(e) => dragOver(e, "")}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) dropOn.value = null;
      }}
      onDrop={(e) => dropInto(e, null)}
    >
      <div class="bible-head">
        <button class="bible-toggle" id="bible-heading" aria-expanded={open.value} onClick={() => (open.value = !open.value)}>
          {open.value ? "▾" : "▸"} {t("bible.title")}
        </button>
        <span class="spacer" />
        <button class="quiet" id="bible-new-entry" title={t("bible.newEntry")} aria-label={t("bible.newEntry")} onClick={() => void sb.createBibleNode("document")}>+</button>
        <button
          class="quiet"
          id="bible-import"
          title={t("sbImport.action")}
          aria-label={t("sbImport.action")}
          onClick={() => void pickDocumentToImport(importFolderOf(selected.value ? binder.value.nodes.get(selected.value) : undefined))}
        >
          <svg class="icon" viewBox="0 0 16 16" width="13" height="13" aria-hidden="true"><path d="M8 1.5v8 M5 6.5l3 3l3-3 M2.5 10.5v3h11v-3" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
        </button>
        <button class="quiet" id="bible-new-folder" title={t("bible.newFolder")} aria-label={t("bible.newFolder")} onClick={() => void sb.createBibleNode("folder")}>
          <svg class="icon" viewBox="0 0 16 16" width="13" height="13" aria-hidden="true"><path d="M1.5 3.5h4l1.5 1.5h7.5v8h-13z M8 7v4 M6 9h4" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
        </button>
      </div>
      {open.value &&
        (!root || rows.length === 0 ? (
          <p class="empty small">{root ? t("bible.emptyFolder") : t("bible.none")}</p>
        ) : (
          <div class="bible-box" ref={win.ref} onScroll={win.onScroll}>
            <div
              role="tree"
              id="bible-tree"
              class="bible-tree"
              tabIndex={0}
              aria-label={t("bible.title")}
              aria-activedescendant={index >= 0 ? `bible-${selected.value}` : undefined}
              onKeyDown={onKey}
              style={{ height: `${rows.length * ROW}px` }}
            >
              {drawn.map(({ r, at }) => {
                const n = r.node;
                const isOpen = sb.bibleExpanded.value.has(n.ulid);
                const folder = rowFolder(r);
                const dropHere = folder !== "" && dropOn.value === folder;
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
                    class={`bible-row ${selected.value === n.ulid ? "selected" : ""} ${current.value?.ulid === n.ulid ? "current" : ""} ${dropHere ? "sb-drop" : ""}`}
                    style={{ top: `${at * ROW}px`, paddingLeft: `${0.5 + r.depth * 1.1}rem` }}
                    title={dropHere ? t("sbImport.dropHint") : undefined}
                    onClick={() => activate(r)}
                    onDragOver={(e) => dragOver(e, folder)}
                    onDrop={(e) => dropInto(e, importFolderOf(n))}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      openMenu(n, e.clientX, e.clientY);
                    }}
                  >
                    <span class="twisty" aria-hidden="true">{n.kind === "folder" ? (isOpen ? "▾" : r.hasChildren ? "▸" : "▹") : ""}</span>
                    <svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
                      <path d={n.kind === "folder" ? FOLDER : ENTRY} fill="none" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round" />
                    </svg>
                    {renaming.value === n.ulid ? <RenameField ulid={n.ulid} title={n.title} /> : <span class="title">{n.title}</span>}
                  </div>
                );
              })}
            </div>
          </div>
        ))}
      {menu.value && (
        <div
          class="sb-menu"
          role="menu"
          style={{ left: `${menu.value.x}px`, top: `${menu.value.y}px` }}
          onKeyDown={onMenuKey}
          // The focus gone elsewhere (Tab), the menu goes with it.
          onFocusOut={(e) => {
            if (!e.currentTarget.contains(e.relatedTarget as Node | null)) menu.value = null;
          }}
        >
          <button
            role="menuitem"
            id="bible-import-here"
            tabIndex={-1}
            autoFocus
            onClick={() => {
              const folder = menu.value?.folder ?? null;
              menu.value = null;
              void pickDocumentToImport(folder);
            }}
          >
            {t("sbImport.action")}
          </button>
          <button
            role="menuitem"
            id="bible-duplicate-here"
            tabIndex={-1}
            onClick={() => {
              const ulid = menu.value?.ulid;
              menu.value = null;
              if (ulid) void sb.duplicateBibleNode(ulid);
            }}
          >
            {t("binder.duplicate")}
          </button>
        </div>
      )}
    </section>
  );
}

// The title edited in its row: Enter or leaving the field renames (file and all), Escape keeps
// it; the tree takes the keys back after either.
function RenameField({ ulid, title }: { ulid: string; title: string }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const back = () => document.getElementById("bible-tree")?.focus();
  const done = (value: string | null) => {
    if (value === null) {
      renaming.value = null;
      back();
    } else void rename(ulid, value).then(back);
  };
  return (
    <input
      ref={ref}
      class="rename"
      id="bible-rename-field"
      aria-label={t("bible.renameField")}
      defaultValue={title}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") done(e.currentTarget.value);
        if (e.key === "Escape") done(null);
      }}
      onBlur={(e) => renaming.value === ulid && done(e.currentTarget.value)}
    />
  );
}
