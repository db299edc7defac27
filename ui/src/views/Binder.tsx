// The binder: a keyboard tree over only the rows in view, drag and drop with a drop line, and
// the Trash view below.
import { useComputed, useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { t } from "../i18n";
import { visibleRows, type Row } from "../lib/tree";
import { useRowWindow } from "../lib/windowing";
import * as b from "../stores/binder";
import { openDocument } from "../stores/editor";
import { isBibleNode } from "../stores/storyBible";
import { StoryBible } from "./StoryBible";
import { findLabel, labelName } from "../stores/projectMeta";
import { BINDER_MAX, BINDER_MIN, binderWidth, clampBinderWidth, setBinderWidth } from "../stores/settings";

const ROW = 28; // px, fixed so that only the rows in view are drawn

type Drop = { ulid: string; where: "before" | "after" | "inside" } | null;

export function Binder() {
  const rows = useComputed(() => visibleRows(b.binder.value, b.expanded.value).filter((r) => !isBibleNode(r.node)));
  const drop = useSignal<Drop>(null);
  const dragging = useRef<string | null>(null);
  const list = rows.value;
  const index = list.findIndex((r) => r.node.ulid === b.selected.value);
  const { ref, onScroll, first, last, show } = useRowWindow(list.length, ROW);
  // The row being renamed is brought into view, so that its field is drawn and takes the keys
  // (F2, the palette or a double click on a row the wheel then scrolled away).
  const renamingAt = b.renaming.value ? list.findIndex((r) => r.node.ulid === b.renaming.value) : -1;
  useEffect(() => void show(renamingAt), [renamingAt]);

  // A project opened from the home screen takes away the control that had the focus: the
  // binder takes it, so the keyboard goes on from here and not from the page's start.
  useEffect(() => {
    const at = document.activeElement;
    if (at && at !== document.body) return;
    document.getElementById(rows.peek().length > 0 ? "binder-tree" : "new-document")?.focus();
  }, []);

  const activate = (r: Row) => {
    b.selected.value = r.node.ulid;
    if (r.node.kind === "folder") b.toggle(r.node.ulid);
    else void openDocument(r.node.ulid, r.node.disk_path);
  };

  const focusRow = (i: number) => {
    const r = list[i];
    if (!r) return;
    b.selected.value = r.node.ulid;
    show(i);
  };

  // The row after `i` and its subtree, or the one before it: where the selection goes once the
  // row has left the tree.
  const neighbour = (i: number): Row | undefined => {
    const r = list[i];
    if (!r) return undefined;
    return list.slice(i + 1).find((x) => x.depth <= r.depth) ?? list[i - 1];
  };

  const onKey = (e: KeyboardEvent) => {
    if (b.renaming.value) return;
    const r = list[index];
    // Ctrl+Up and Ctrl+Down move the node past its sibling, as a drag would.
    if ((e.ctrlKey || e.metaKey) && (e.key === "ArrowUp" || e.key === "ArrowDown")) {
      e.preventDefault();
      if (r) void b.moveAmongSiblings(r.node.ulid, e.key === "ArrowUp");
      return;
    }
    switch (e.key) {
      case "ArrowDown": focusRow(Math.min(list.length - 1, index + 1)); break;
      case "ArrowUp": focusRow(Math.max(0, index - 1)); break;
      case "Home": focusRow(0); break;
      case "End": focusRow(list.length - 1); break;
      case "ArrowRight":
        if (r?.hasChildren && !b.expanded.value.has(r.node.ulid)) b.toggle(r.node.ulid, true);
        else focusRow(index + 1);
        break;
      case "ArrowLeft":
        if (r && b.expanded.value.has(r.node.ulid)) b.toggle(r.node.ulid, false);
        else if (r?.node.parent_ulid) focusRow(list.findIndex((x) => x.node.ulid === r.node.parent_ulid));
        break;
      case "Enter": if (r) activate(r); break;
      case "F2": if (r) b.renaming.value = r.node.ulid; break;
      case "Delete":
        if (r) {
          const next = neighbour(index);
          void b.trash(r.node.ulid).then(() => {
            if (b.selected.value === null && next && b.binder.value.nodes.has(next.node.ulid)) b.selected.value = next.node.ulid;
            // The last row gone, the empty tree shows no focus: "New document" takes it.
            else if (!next && !b.binder.value.nodes.has(r.node.ulid)) document.getElementById("new-document")?.focus();
          });
        }
        break;
      default: return;
    }
    e.preventDefault();
  };

  const onDragOver = (e: DragEvent, r: Row) => {
    e.preventDefault();
    const rect = (e.currentTarget as HTMLElement).getBoundingClientRect();
    const y = (e.clientY - rect.top) / rect.height;
    const where = r.node.kind === "folder" && y > 0.3 && y < 0.7 ? "inside" : y < 0.5 ? "before" : "after";
    drop.value = { ulid: r.node.ulid, where };
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    const d = drop.value;
    const src = dragging.current;
    drop.value = null;
    dragging.current = null;
    if (!d || !src || src === d.ulid) return;
    const target = b.binder.value.nodes.get(d.ulid);
    if (!target) return;
    if (d.where === "inside") void b.move(src, target.ulid, (b.binder.value.children.get(target.ulid) ?? []).length);
    else void b.move(src, target.parent_ulid, target.order + (d.where === "after" ? 1 : 0));
  };

  return (
    <nav class="binder" aria-label={t("binder.label")}>
      <div class="binder-tools">
        <button id="new-document" onClick={() => void b.createNode("document")} title={t("binder.newDocument")}>
          + {t("binder.newDocument")}
        </button>
        <button id="new-folder" onClick={() => void b.createNode("folder")} title={t("binder.newFolder")}>
          + {t("binder.newFolder")}
        </button>
      </div>
      {list.length === 0 && b.listed.value && <p class="empty">{t("binder.empty")}</p>}
      <div
        class="tree-box"
        ref={ref}
        onScroll={onScroll}
      >
        <div
          role="tree"
          id="binder-tree"
          tabIndex={0}
          aria-activedescendant={b.selected.value ? `node-${b.selected.value}` : undefined}
          onKeyDown={onKey}
          style={{ height: `${list.length * ROW}px` }}
        >
          {list.slice(first, last).map((r, i) => (
            <TreeRow
              key={r.node.ulid}
              row={r}
              top={(first + i) * ROW}
              drop={drop.value?.ulid === r.node.ulid ? drop.value.where : null}
              onActivate={() => activate(r)}
              onDragStart={() => (dragging.current = r.node.ulid)}
              onDragEnd={() => {
                // Let go anywhere else: a later drop (text from the editor) must not move it.
                dragging.current = null;
                drop.value = null;
              }}
              onDragOver={(e) => onDragOver(e, r)}
              onDrop={onDrop}
            />
          ))}
        </div>
      </div>
      <StoryBible />
      <Trash />
    </nav>
  );
}

function TreeRow(props: {
  row: Row;
  top: number;
  drop: "before" | "after" | "inside" | null;
  onActivate: () => void;
  onDragStart: () => void;
  onDragEnd: () => void;
  onDragOver: (e: DragEvent) => void;
  onDrop: (e: DragEvent) => void;
}) {
  const { node, depth, hasChildren } = props.row;
  const open = b.expanded.value.has(node.ulid);
  const isSel = b.selected.value === node.ulid;
  return (
    <div
      role="treeitem"
      id={`node-${node.ulid}`}
      data-ulid={node.ulid}
      data-kind={node.kind}
      aria-level={depth + 1}
      aria-selected={isSel}
      aria-expanded={node.kind === "folder" ? open : undefined}
      class={`tree-row ${isSel ? "selected" : ""} ${props.drop ? `drop-${props.drop}` : ""}`}
      style={{ top: `${props.top}px`, paddingLeft: `${0.5 + depth * 1.1}rem` }}
      draggable
      onDragStart={props.onDragStart}
      onDragEnd={props.onDragEnd}
      onDragOver={props.onDragOver}
      onDragLeave={() => undefined}
      onDrop={props.onDrop}
      onClick={() => {
        b.selected.value = node.ulid;
        if (node.kind !== "folder") props.onActivate();
      }}
      onDblClick={() => (node.kind === "folder" ? b.toggle(node.ulid) : (b.renaming.value = node.ulid))}
    >
      <span class="twisty" aria-hidden="true" onClick={() => node.kind === "folder" && b.toggle(node.ulid)}>
        {node.kind === "folder" ? (open ? "▾" : hasChildren ? "▸" : "▹") : ""}
      </span>
      <Icon kind={node.kind === "folder" ? "folder" : "document"} />
      <LabelDot ulid={node.ulid} />
      {b.renaming.value === node.ulid ? (
        <RenameField ulid={node.ulid} title={node.title} />
      ) : (
        <span class="title">{node.title}</span>
      )}
      {node.section_type && <span class="section-type">{node.section_type}</span>}
      {isSel && !b.renaming.value && (
        <span class="row-actions">
          <button tabIndex={-1} title={t("binder.renameShortcut")} aria-label={t("binder.rename")} aria-keyshortcuts="F2" onClick={(e) => { e.stopPropagation(); b.renaming.value = node.ulid; }}>✎</button>
          <button tabIndex={-1} title={t("binder.duplicate")} aria-label={t("binder.duplicate")} onClick={(e) => { e.stopPropagation(); keepFocus(); void b.duplicate(node.ulid); }}><Icon kind="copy" /></button>
          <button tabIndex={-1} title={t("binder.trashShortcut")} aria-label={t("binder.trash")} aria-keyshortcuts="Delete" onClick={(e) => { e.stopPropagation(); keepFocus(); void b.trash(node.ulid).then(afterTrash); }}><Icon kind="trash" /></button>
        </span>
      )}
    </div>
  );
}

// The row's buttons leave with the selection (a duplicate selects the copy, a trash the row
// goes): the tree takes the focus first, so that it is not lost with the button.
function keepFocus(): void {
  document.getElementById("binder-tree")?.focus();
}

// The last row gone, the empty tree shows no focus: "New document" takes it.
function afterTrash(): void {
  if (visibleRows(b.binder.value, b.expanded.value).some((r) => !isBibleNode(r.node))) return;
  if (document.activeElement?.id === "binder-tree") document.getElementById("new-document")?.focus();
}

function LabelDot({ ulid }: { ulid: string }) {
  const label = findLabel(b.meta.value.get(ulid)?.label);
  // The place is kept without a label, so that the titles stay in line.
  if (!label) return <span class="label-dot" aria-hidden="true" />;
  return <span class="label-dot" style={{ background: label.color }} title={labelName(label)} role="img" aria-label={labelName(label)} />;
}

// The handle between the binder and the editor: dragged, or moved with the arrow keys; the
// width is remembered.
export function BinderSplitter() {
  const onPointerDown = (e: PointerEvent) => {
    e.preventDefault();
    const el = e.currentTarget as HTMLElement;
    const startX = e.clientX;
    const startWidth = binderWidth.value;
    el.setPointerCapture(e.pointerId);
    const move = (ev: PointerEvent) => (binderWidth.value = clampBinderWidth(startWidth + ev.clientX - startX));
    const up = () => {
      el.removeEventListener("pointermove", move);
      el.removeEventListener("pointerup", up);
      void setBinderWidth(binderWidth.value);
    };
    el.addEventListener("pointermove", move);
    el.addEventListener("pointerup", up);
  };
  const onKey = (e: KeyboardEvent) => {
    const step = e.shiftKey ? 64 : 16;
    if (e.key === "ArrowLeft") void setBinderWidth(binderWidth.value - step);
    else if (e.key === "ArrowRight") void setBinderWidth(binderWidth.value + step);
    else return;
    e.preventDefault();
  };
  return (
    <div
      class="splitter"
      id="binder-splitter"
      role="separator"
      aria-orientation="vertical"
      aria-label={t("binder.resize")}
      aria-valuenow={binderWidth.value}
      aria-valuemin={BINDER_MIN}
      aria-valuemax={BINDER_MAX}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={onKey}
      onDblClick={() => void setBinderWidth(272)}
    />
  );
}

function RenameField({ ulid, title }: { ulid: string; title: string }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const done = (value: string | null) => {
    if (value === null) {
      b.renaming.value = null;
      document.getElementById("binder-tree")?.focus();
    } else void b.rename(ulid, value).then(() => document.getElementById("binder-tree")?.focus());
  };
  return (
    <input
      ref={ref}
      class="rename"
      id="rename-field"
      defaultValue={title}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") done(e.currentTarget.value);
        if (e.key === "Escape") done(null);
      }}
      onBlur={(e) => b.renaming.value === ulid && done(e.currentTarget.value)}
    />
  );
}

// The restored node is selected in the tree, which takes the focus from the row that has left
// (unless the writer has chosen another row meanwhile).
async function restore(ulid: string): Promise<void> {
  if (!(await b.restore(ulid)) || b.selected.value !== ulid) return;
  document.getElementById("binder-tree")?.focus();
}

// The row and its buttons leave with the node: the focus goes to the Trash's own toggle.
async function deleteForever(ulid: string): Promise<void> {
  await b.deleteForever(ulid);
  const at = document.activeElement;
  if (!at || at === document.body) document.querySelector<HTMLElement>("#trash .trash-toggle")?.focus();
}

function Trash() {
  const open = useSignal(false);
  const entries = b.binder.value.trash;
  return (
    <section class="trash" id="trash">
      <button class="trash-toggle" aria-expanded={open.value} onClick={() => (open.value = !open.value)}>
        <Icon kind="trash" /> {t("binder.trashView")} ({entries.length})
      </button>
      {open.value &&
        (entries.length === 0 ? (
          <p class="empty">{t("binder.trashEmpty")}</p>
        ) : (
          <ul>
            {entries.map((e) => (
              <li key={e.ulid} data-ulid={e.ulid}>
                <span class="title">{e.title}</span>
                <button onClick={() => void restore(e.ulid)}>{t("binder.restore")}</button>
                <button
                  class="danger"
                  onClick={() => {
                    if (window.confirm(t("binder.confirmDelete", { title: e.title }))) void deleteForever(e.ulid);
                  }}
                >
                  {t("binder.deleteForever")}
                </button>
              </li>
            ))}
          </ul>
        ))}
    </section>
  );
}

const ICONS = {
  folder: "M1.5 3.5h4l1.5 1.5h7.5v8h-13z",
  document: "M3.5 1.5h6l3 3v10h-9z M9.5 1.5v3h3",
  copy: "M5.5 5.5h8v8h-8z M2.5 10.5v-8h8",
  trash: "M2.5 4.5h11 M5.5 4.5v-2h5v2 M4 4.5l1 9h6l1-9",
};

function Icon({ kind }: { kind: keyof typeof ICONS }) {
  return (
    <svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
      <path d={ICONS[kind]} fill="none" stroke="currentColor" stroke-width="1.2" stroke-linejoin="round" />
    </svg>
  );
}
