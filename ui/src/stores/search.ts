// Search: the project's full-text search as the writer types (only the newest query's answer
// shown), its filters, opening a hit at its match; and the find bar of the open document.
import { signal } from "@preact/signals";
import { EditorView } from "@codemirror/view";
import type { SearchFilters, SearchHit } from "../commands";
import { call, on } from "../ipc";
import { findAll, LatestRequest, matchInBody, unescapeHtml } from "../lib/latest-request";
import { editorView } from "../lib/comment-marks";
import { binder } from "./binder";
import { current, openDocument } from "./editor";
import { showError } from "./errors";
import { modalShown } from "../lib/modal-focus";

export type SearchMode = "project" | "document";

export const searchOpen = signal(false);
export const searchMode = signal<SearchMode>("project");
export const query = signal("");
export const filters = signal<SearchFilters>({});
export const hits = signal<SearchHit[] | null>(null); // null: nothing asked yet
export const searchError = signal<string | null>(null);
// Bumped when the field should take the focus.
export const focusField = signal(0);
// The find bar: the matches in the open document and the one selected.
export const docMatches = signal<{ from: number; to: number }[]>([]);
export const docIndex = signal(0);

interface Asked {
  query: string;
  filters: SearchFilters;
}

// What the hits shown answer, and whether Enter asked for the first hit of the next answer.
let answered: Asked | null = null;
let openWhenAnswered = false;

const searcher = new LatestRequest<Asked, SearchHit[]>(
  {
    run: (q) => {
      performance.mark("search-sent");
      return call("search_documents", { query: q.query, filters: Object.keys(q.filters).length ? q.filters : null });
    },
    apply: (answer, q) => {
      performance.mark("search-answered");
      searchError.value = null;
      hits.value = answer;
      answered = q;
      if (openWhenAnswered && answer[0]) void openHit(answer[0]);
      openWhenAnswered = false;
      // For the benchmark: the time the answer's frame was painted (the task after the frame).
      // No page under the unit tests: the mark is left out there. The page is held from here, as
      // a test's stand-in for it may be gone by the time the frame's task runs.
      if (typeof document !== "undefined") {
        const body = document.body;
        requestAnimationFrame(() => setTimeout(() => (body.dataset.searchPainted = String(performance.now())), 0));
      }
    },
    fail: (e) => {
      answered = null;
      openWhenAnswered = false;
      hits.value = [];
      searchError.value = (e as Error).message;
    },
    setTimer: (fn, ms) => setTimeout(fn, ms),
    clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    now: () => performance.now(),
  },
  120,
);

export function openSearch(mode: SearchMode): void {
  searchMode.value = mode;
  searchOpen.value = true;
  focusField.value += 1;
  // Asked again: the field may have changed in the document's find bar, and the documents since
  // the last answer (edited, trashed, deleted).
  setQuery(query.value, true);
}

export function closeSearch(): void {
  searchOpen.value = false;
  searcher.cancel();
  editorView()?.focus();
}

export function setQuery(text: string, immediate = false): void {
  query.value = text;
  openWhenAnswered = false;
  if (searchMode.value === "document") return findInDocument(text);
  if (text.trim() === "") {
    searcher.cancel();
    hits.value = null;
    answered = null;
    searchError.value = null;
    return;
  }
  searcher.request({ query: text, filters: filters.value }, immediate);
}

export function setFilter(key: keyof Omit<SearchFilters, "limit">, value: string): void {
  const next = { ...filters.value };
  if (value) next[key] = value;
  else delete next[key];
  filters.value = next;
  setQuery(query.value, true);
}

// The folders a search can be narrowed to, in binder order with their depth.
export function folderChoices(): { ulid: string; title: string; depth: number }[] {
  const tr = binder.value;
  const out: { ulid: string; title: string; depth: number }[] = [];
  const walk = (key: string, depth: number) => {
    for (const id of tr.children.get(key) ?? []) {
      const n = tr.nodes.get(id);
      if (n?.kind !== "folder") continue;
      out.push({ ulid: id, title: n.title, depth });
      walk(id, depth + 1);
    }
  };
  walk("", 0);
  return out;
}

// Enter in the field: the first hit of the text as it stands; while the answer to the last
// keystrokes is still to come, the first hit of that answer.
export function openFirstHit(): void {
  const now = { query: query.value, filters: filters.value };
  if (answered?.query === now.query && answered.filters === now.filters) {
    const first = hits.value?.[0];
    if (first) void openHit(first);
    return;
  }
  if (now.query.trim() === "") return;
  searcher.request(now, true);
  openWhenAnswered = true;
}

// Opens the hit's document with its match selected.
export async function openHit(hit: SearchHit): Promise<void> {
  const node = binder.value.nodes.get(hit.ulid);
  const path = node?.disk_path ?? hit.disk_path;
  if (!path) return showError(new Error(hit.title));
  await openDocument(hit.ulid, path);
  if (current.value?.ulid !== hit.ulid) return;
  const body = current.value.queue.body;
  const at = excerptMatch(body, hit.snippet) ?? matchInBody(body, hit.snippet, query.value);
  await selectWhenShown(hit.ulid, body, at);
}

// The excerpt is the body's own text between its cuts, so where it still stands whole in the
// body, its first marked word there is the match it shows (an earlier occurrence of the word
// is not).
export function excerptMatch(body: string, snippet: string): { from: number; to: number } | null {
  const first = /<b>([\s\S]*?)<\/b>/.exec(snippet);
  if (!first) return null;
  const plain = (s: string) => unescapeHtml(s.replace(/<\/?b>/g, ""));
  const before = plain(snippet.slice(0, first.index)).replace(/^…/, "");
  const marked = unescapeHtml(first[1]!);
  const after = plain(snippet.slice(first.index + first[0].length)).replace(/…$/, "");
  const at = body.indexOf(before + marked + after);
  return at < 0 || marked === "" ? null : { from: at + before.length, to: at + before.length + marked.length };
}

// The editor takes a new document on its next render: wait for it, then select.
async function selectWhenShown(ulid: string, body: string, at: { from: number; to: number } | null): Promise<void> {
  for (let i = 0; i < 60; i++) {
    const v = editorView();
    if (v && current.value?.ulid === ulid && v.state.doc.toString() === body) {
      if (at && at.to <= v.state.doc.length) v.dispatch({ selection: { anchor: at.from, head: at.to }, scrollIntoView: true });
      v.focus();
      return;
    }
    await new Promise((r) => requestAnimationFrame(r));
  }
}

export function findInDocument(text: string): void {
  const v = editorView();
  const list = v ? findAll(v.state.doc.toString(), text) : [];
  docMatches.value = list;
  docIndex.value = 0;
  if (list.length) selectMatch(0, false);
}

export function selectMatch(i: number, focus = true): void {
  const list = docMatches.value;
  const v = editorView();
  if (!v || list.length === 0) return;
  const n = ((i % list.length) + list.length) % list.length;
  docIndex.value = n;
  const m = list[n]!;
  if (m.to > v.state.doc.length) return;
  // Scrolled clear of the find bar, which floats over the editor's top.
  const clearance = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--find-clearance")) || 0;
  v.dispatch({ selection: { anchor: m.from, head: m.to }, effects: EditorView.scrollIntoView(m.from, { y: "nearest", yMargin: clearance + 16 }) });
  if (focus) v.focus();
}

// The menu's Find… opens the find bar of the open document, else the project search; it waits
// while a dialog holds the keyboard.
export function followSearchMenu(): void {
  on("menu-invoke", (id) => {
    if (id === "edit.find" && !modalShown()) openSearch(current.value ? "document" : "project");
  });
}
