// Replace, under the find bar of the open document (Ctrl+F finds, Ctrl+H replaces). A
// replacement is an ordinary edit of the editor, so it goes through the document's save road
// and its undo history; matches inside the store's markers are left as they are.
import { signal } from "@preact/signals";
import type { EditorView } from "@codemirror/view";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { t } from "../i18n";
import { editorView } from "../lib/comment-marks";
import { nextAfter, replaceAll, replaceOne, type Outcome } from "../lib/find-replace";
import { current } from "../stores/editor";
import { registerCommand } from "../stores/palette";
import * as s from "../stores/search";
import { besideInspector } from "./Search";
import "./find-replace.css";

export const replaceOpen = signal(false);
const replacement = signal("");
const verdict = signal<string | null>(null);
const focusReplace = signal(0);

function openReplace(): void {
  if (!current.peek()) return;
  replaceOpen.value = true;
  verdict.value = null;
  s.openSearch("document");
  if (s.query.peek()) focusReplace.value += 1;
}

export function registerFindReplace(): void {
  // The page's shortcut table (stores/actions) runs it on Ctrl+H.
  registerCommand({ id: "edit.replace", title: () => t("replace.command"), keys: "Ctrl+H", when: () => current.value !== null, run: openReplace });
}

function say(o: Outcome, n: number): void {
  verdict.value =
    o.kind === "wouldBreak" ? t("replace.wouldBreak")
    : o.kind === "none" ? (o.skipped > 0 ? t("replace.skipped", { n: 0, skipped: o.skipped }) : t("replace.none"))
    : o.skipped > 0 ? t("replace.skipped", { n, skipped: o.skipped })
    : t("replace.done", { n });
}

function dispatch(v: EditorView, o: Outcome): boolean {
  if (o.kind !== "changes") return false;
  v.dispatch({ changes: o.changes, userEvent: "input.replace", scrollIntoView: true });
  return true;
}

function replaceCurrent(): void {
  const v = editorView();
  const needle = s.query.peek();
  if (!v || !needle) return;
  const at = s.docMatches.peek()[s.docIndex.peek()];
  if (!at) return say({ kind: "none", skipped: 0 }, 0);
  const o = replaceOne(v.state.doc.toString(), needle, replacement.peek(), at);
  if (o.kind === "none" && o.skipped === 0) {
    // The text there changed since it was found: find again.
    s.findInDocument(needle);
    return;
  }
  const done = dispatch(v, o);
  say(o, done ? 1 : 0);
  s.findInDocument(needle);
  const i = done ? nextAfter(s.docMatches.peek(), at.from, replacement.peek().length) : s.docIndex.peek() + 1;
  s.selectMatch(i, false);
}

function replaceEvery(): void {
  const v = editorView();
  const needle = s.query.peek();
  if (!v || !needle) return;
  const o = replaceAll(v.state.doc.toString(), needle, replacement.peek());
  dispatch(v, o);
  say(o, o.kind === "changes" ? o.changes.length : 0);
  s.findInDocument(needle);
}

// Where the find bar stands, so the replace row sits right under it.
function usePanelBox(): DOMRect | null {
  const [box, setBox] = useState<DOMRect | null>(null);
  useLayoutEffect(() => {
    const panel = document.getElementById("search-panel");
    if (!panel) return;
    const measure = () => setBox(panel.getBoundingClientRect());
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(panel);
    window.addEventListener("resize", measure);
    return () => {
      watch.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [s.searchOpen.value, s.searchMode.value, besideInspector()]);
  return box;
}

export function FindReplace() {
  const shown = s.searchOpen.value && s.searchMode.value === "document" && current.value !== null;
  return shown ? <ReplaceRow /> : null;
}

function ReplaceRow() {
  const box = usePanelBox();
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (replaceOpen.value) field.current?.focus();
  }, [focusReplace.value, replaceOpen.value]);
  // Closed with the find bar: Ctrl+F opens it again without the replace row, Ctrl+H with it.
  useEffect(() => () => void ((verdict.value = null), (replaceOpen.value = false)), []);
  const row = useRef<HTMLDivElement>(null);
  // The editor's text starts below the bar and its replace row, so neither hides a line.
  useLayoutEffect(() => {
    const editor = document.querySelector(".editor");
    if (!row.current || !editor) return;
    const clearance = Math.max(0, row.current.getBoundingClientRect().bottom - editor.getBoundingClientRect().top);
    document.documentElement.style.setProperty("--find-clearance", `${Math.round(clearance)}px`);
  });
  useEffect(() => () => document.documentElement.style.removeProperty("--find-clearance"), []);
  if (!box) return null;
  const place = { top: `${box.bottom - 8}px`, right: `${window.innerWidth - box.right}px`, width: `${box.width}px` };
  if (!replaceOpen.value)
    return (
      <div class="replace-row collapsed" style={place} ref={row}>
        <button id="replace-toggle" class="quiet" title={t("replace.openKeys")} aria-expanded={false} onClick={openReplace}>
          {t("replace.open")}
        </button>
      </div>
    );
  const none = s.docMatches.value.length === 0;
  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") return void (e.preventDefault(), s.closeSearch());
    if (e.key !== "Enter") return;
    e.preventDefault();
    if (e.ctrlKey || e.altKey) replaceEvery();
    else replaceCurrent();
  };
  return (
    <div class="replace-row" style={place} ref={row} role="group" aria-label={t("replace.field")}>
      <div class="replace-line">
        <input
          ref={field}
          id="replace-field"
          value={replacement.value}
          placeholder={t("replace.placeholder")}
          aria-label={t("replace.field")}
          autocomplete="off"
          spellcheck={false}
          onInput={(e) => ((replacement.value = e.currentTarget.value), (verdict.value = null))}
          onKeyDown={onKey}
        />
        <button id="replace-one" disabled={none} title={`${t("replace.one")} (Enter)`} onClick={replaceCurrent}>{t("replace.one")}</button>
        <button id="replace-all" disabled={none} title={`${t("replace.all")} (Ctrl+Enter)`} onClick={replaceEvery}>{t("replace.all")}</button>
        <button
          class="quiet icon-button"
          id="replace-hide"
          aria-label={t("replace.hide")}
          title={t("replace.hide")}
          aria-expanded={true}
          onClick={() => {
            replaceOpen.value = false;
            document.getElementById("search-field")?.focus();
          }}
        >
          <svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
            <path d="M4 10l4-4 4 4" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round" />
          </svg>
        </button>
      </div>
      {verdict.value && <p class="replace-verdict" id="replace-verdict" role="status">{verdict.value}</p>}
    </div>
  );
}
