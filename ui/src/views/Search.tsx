// The search panel: the project's full-text search with its filters and highlighted snippets,
// or the find bar of the open document (Ctrl+F). Results follow the typing; Enter opens.
import { useEffect, useRef } from "preact/hooks";
import { t } from "../i18n";
import { snippetParts } from "../lib/latest-request";
import { current } from "../stores/editor";
import { projectMeta, writingMode } from "../stores/projectMeta";
import * as s from "../stores/search";
import { inspectorOpen } from "../stores/settings";
import { BIBLE_FOLDER } from "../stores/storyBible";
import "./search.css";

// The document's find bar stands over the editor's column, clear of the inspector's fields.
export function besideInspector(): boolean {
  return inspectorOpen.value && !writingMode.value.distraction_free;
}

// Ctrl+F: the open document; Ctrl+Shift+G: the whole project (Ctrl+Shift+F belongs to the
// menu's focus-mode cycle).
export function searchShortcut(e: KeyboardEvent): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return false;
  const k = e.key.toLowerCase();
  if (k === "f" && !e.shiftKey) s.openSearch(current.value ? "document" : "project");
  else if (k === "g" && e.shiftKey) s.openSearch("project");
  else return false;
  e.preventDefault();
  return true;
}

export function SearchButton() {
  return (
    <button id="open-search" class="quiet search-button" onClick={() => s.openSearch("project")} title={t("search.shortcut")}>
      <svg class="icon" viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
        <path d="M7 2.5a4.5 4.5 0 1 1 0 9a4.5 4.5 0 0 1 0-9z M10.3 10.3l3.5 3.5" fill="none" stroke="currentColor" stroke-width="1.3" />
      </svg>
      <span>{t("search.button")}</span>
    </button>
  );
}

export function SearchPanel() {
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => void searchShortcut(e);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  useEffect(() => {
    if (s.searchOpen.value) {
      field.current?.focus();
      field.current?.select();
    }
  }, [s.focusField.value, s.searchOpen.value]);
  if (!s.searchOpen.value) return null;
  const doc = s.searchMode.value === "document";

  const onKey = (e: KeyboardEvent) => {
    if (e.key === "Escape") return void (e.preventDefault(), s.closeSearch());
    if (e.key === "Enter") {
      e.preventDefault();
      if (doc) s.selectMatch(s.docIndex.value + (e.shiftKey ? -1 : 1), false);
      else s.openFirstHit();
    }
    if (e.key === "ArrowDown" && !doc) {
      e.preventDefault();
      (document.querySelector("#search-results .hit") as HTMLElement | null)?.focus();
    }
  };

  return (
    <section class={`search-panel ${doc ? "in-document" : ""} ${doc && besideInspector() ? "beside-inspector" : ""}`} id="search-panel" role="search" aria-label={t("search.label")}
      onKeyDown={(e) => e.key === "Escape" && !e.defaultPrevented && (e.preventDefault(), s.closeSearch())}>
      <div class="search-row">
        <div class="search-modes" role="radiogroup" aria-label={t("search.scope")}>
          <button role="radio" aria-checked={!doc} class={!doc ? "on" : ""} id="search-mode-project" onClick={() => s.openSearch("project")}>
            {t("search.project")}
          </button>
          <button
            role="radio"
            aria-checked={doc}
            class={doc ? "on" : ""}
            id="search-mode-document"
            disabled={!current.value}
            onClick={() => s.openSearch("document")}
          >
            {t("search.document")}
          </button>
        </div>
        <input
          ref={field}
          id="search-field"
          type="search"
          value={s.query.value}
          placeholder={doc ? t("search.findPlaceholder") : t("search.placeholder")}
          aria-label={t("search.label")}
          aria-controls="search-results"
          autocomplete="off"
          spellcheck={false}
          onInput={(e) => s.setQuery(e.currentTarget.value)}
          onKeyDown={onKey}
        />
        {doc && (
          <span class="find-count" id="find-count" aria-live="polite">
            {s.docMatches.value.length === 0
              ? s.query.value
                ? t("search.noMatch")
                : ""
              : t("search.matchOf", { i: s.docIndex.value + 1, n: s.docMatches.value.length })}
          </span>
        )}
        {/* The focus stays on the button: in the text, the next Enter would replace the match. */}
        {doc && (
          <>
            <button class="quiet" aria-label={t("search.previous")} title={t("search.previous")} onClick={() => s.selectMatch(s.docIndex.value - 1, false)}>↑</button>
            <button class="quiet" aria-label={t("search.next")} title={t("search.next")} onClick={() => s.selectMatch(s.docIndex.value + 1, false)}>↓</button>
          </>
        )}
        <button class="quiet" id="search-close" aria-label={t("search.close")} title={t("search.close")} onClick={() => s.closeSearch()}>✕</button>
      </div>
      {!doc && <Filters />}
      {!doc && <Results />}
    </section>
  );
}

function Filters() {
  const meta = projectMeta.value;
  const f = s.filters.value;
  return (
    <div class="search-filters">
      <label>
        {t("search.filterLabel")}
        <select id="search-filter-label" value={f.label ?? ""} onChange={(e) => s.setFilter("label", e.currentTarget.value)}>
          <option value="">{t("search.any")}</option>
          {(meta?.labels ?? []).map((l) => (
            <option key={l.id} value={l.id}>{l.name}</option>
          ))}
        </select>
      </label>
      <label>
        {t("search.filterStatus")}
        <select id="search-filter-status" value={f.status ?? ""} onChange={(e) => s.setFilter("status", e.currentTarget.value)}>
          <option value="">{t("search.any")}</option>
          {(meta?.statuses ?? []).map((st) => (
            <option key={st.id} value={st.id}>{st.name}</option>
          ))}
        </select>
      </label>
      <label>
        {t("search.filterLanguage")}
        <input
          id="search-filter-language"
          size={8}
          value={f.language ?? ""}
          placeholder={t("search.any")}
          onChange={(e) => s.setFilter("language", e.currentTarget.value.trim())}
        />
      </label>
      <label>
        {t("search.filterFolder")}
        <select id="search-filter-folder" value={f.folder ?? ""} onChange={(e) => s.setFilter("folder", e.currentTarget.value)}>
          <option value="">{t("search.wholeProject")}</option>
          {s.folderChoices().map((o) => (
            <option key={o.ulid} value={o.ulid}>{"\u00a0\u00a0".repeat(o.depth) + o.title}</option>
          ))}
        </select>
      </label>
    </div>
  );
}

// The hit's folder as the binder names it: the story bible by its name in the interface.
function folderOf(path: string): string {
  const folder = path.slice(0, path.lastIndexOf("/"));
  return folder === BIBLE_FOLDER || folder.startsWith(`${BIBLE_FOLDER}/`) ? t("bible.title") + folder.slice(BIBLE_FOLDER.length) : folder;
}

function Results() {
  const list = s.hits.value;
  if (s.searchError.value) return <p class="inline-error search-message" role="alert">{s.searchError.value}</p>;
  if (list === null) return <p class="muted search-message">{t("search.hint")}</p>;
  if (list.length === 0) return <p class="muted search-message" id="search-none">{t("search.none")}</p>;
  const onKey = (e: KeyboardEvent, i: number) => {
    const items = [...document.querySelectorAll<HTMLElement>("#search-results .hit")];
    if (e.key === "ArrowDown") items[Math.min(items.length - 1, i + 1)]?.focus();
    else if (e.key === "ArrowUp") (i === 0 ? document.getElementById("search-field") : items[i - 1])?.focus();
    else if (e.key === "Escape") s.closeSearch();
    else return;
    e.preventDefault();
  };
  return (
    <>
      <p class="muted search-count" aria-live="polite">{t("search.count", { n: list.length })}</p>
      <ul class="search-results" id="search-results">
        {list.map((h, i) => (
          <li key={h.ulid}>
            <button class="hit" data-ulid={h.ulid} onClick={() => void s.openHit(h)} onKeyDown={(e) => onKey(e, i)}>
              <span class="hit-title">{h.title || t("search.untitled")}</span>
              {h.disk_path.includes("/") && <span class="hit-path">{folderOf(h.disk_path)}</span>}
              <span class="hit-snippet">
                {snippetParts(h.snippet).map((p, j) => (p.mark ? <mark key={j}>{p.text}</mark> : <span key={j}>{p.text}</span>))}
              </span>
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}
