// The inspector (its tabs) and the status bar (the dialogs and toasts are in Dialogs). Other
// panels join the inspector with registerInspectorTab, and the top bar with registerTopBarItem.
import { computed, signal } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { useMemo } from "preact/hooks";
import { t } from "../i18n";
import { binder, meta as binderMeta, setSectionType } from "../stores/binder";
import { Comments } from "./Comments";
import { PopupActions } from "./Popup";
import { countChars, countWords, current, editMeta, paused, restoreSetAside, setAside, tick, type Session } from "../stores/editor";
import { findLabel, labelName, projectMeta, statusName } from "../stores/projectMeta";
import { baseFailure, inManuscript, liveWords, manuscriptBase, wordTarget } from "../stores/wordTarget";
import { targetLine } from "../lib/word-target";
import type { TextLike } from "../lib/save-queue";

export interface InspectorTab {
  id: string;
  label: () => string;
  render: () => ComponentChildren;
}

export interface TopBarItem {
  id: string;
  render: () => ComponentChildren;
}

export const inspectorTabs = signal<InspectorTab[]>([]);
export const activeInspectorTab = signal("info");
export const topBarItems = signal<TopBarItem[]>([]);

export function registerInspectorTab(tab: InspectorTab): void {
  inspectorTabs.value = [...inspectorTabs.value.filter((x) => x.id !== tab.id), tab];
}

export function registerTopBarItem(item: TopBarItem): void {
  topBarItems.value = [...topBarItems.value.filter((x) => x.id !== item.id), item];
}

export function Inspector() {
  const tabs: InspectorTab[] = [{ id: "info", label: () => t("inspector.info"), render: () => <InfoTab /> }, ...inspectorTabs.value];
  const active = tabs.find((x) => x.id === activeInspectorTab.value) ?? tabs[0]!;
  return (
    <aside class="inspector" id="inspector" aria-label={t("inspector.label")}>
      {tabs.length > 1 && (
        <div class="tabs" role="tablist">
          {tabs.map((tab) => (
            <button
              role="tab"
              key={tab.id}
              id={`inspector-tab-${tab.id}`}
              aria-selected={tab.id === active.id}
              aria-controls="inspector-panel"
              tabIndex={tab.id === active.id ? 0 : -1}
              class={tab.id === active.id ? "tab active" : "tab"}
              onClick={() => (activeInspectorTab.value = tab.id)}
              onKeyDown={(e) => {
                const i = tabs.indexOf(tab);
                const next = e.key === "ArrowRight" ? tabs[(i + 1) % tabs.length] : e.key === "ArrowLeft" ? tabs[(i - 1 + tabs.length) % tabs.length] : null;
                if (next) {
                  activeInspectorTab.value = next.id;
                  document.getElementById(`inspector-tab-${next.id}`)?.focus();
                }
              }}
            >
              {tab.label()}
            </button>
          ))}
        </div>
      )}
      <div id="inspector-panel" role={tabs.length > 1 ? "tabpanel" : undefined} aria-labelledby={tabs.length > 1 ? `inspector-tab-${active.id}` : undefined}>
        {active.render()}
      </div>
    </aside>
  );
}

// The shown document's metadata: the form follows its changes, not every change of the save
// state (the first keystroke after a save, a save's start and its answer).
const shownMeta = computed(() => {
  tick.value;
  return current.value?.queue.meta ?? null;
});

function InfoTab() {
  shownMeta.value;
  const s = current.value;
  if (!s) return <p class="empty">{t("inspector.nothing")}</p>;
  const m = s.queue.meta;
  const pm = projectMeta.value;
  const label = findLabel(m.label);
  const statuses = pm?.statuses ?? [];
  const setLabel = (value: string | null) => {
    editMeta({ label: value });
    const map = new Map(binderMeta.value);
    const old = map.get(s.ulid) ?? { synopsis: null, label: null, status: null };
    map.set(s.ulid, { ...old, label: value });
    binderMeta.value = map;
  };
  return (
    <>
      {/* The binder's title: a rename changes the node and its file name, not the front matter. */}
      <h2>{binder.value.nodes.get(s.ulid)?.title ?? m.title}</h2>
      <label>
        {t("inspector.synopsis")}
        <textarea id="synopsis" value={m.synopsis ?? ""} onInput={(e) => editMeta({ synopsis: e.currentTarget.value || null })} />
      </label>
      <label>
        {t("inspector.status")}
        <select id="doc-status" value={m.status ?? ""} onChange={(e) => editMeta({ status: e.currentTarget.value || null })}>
          <option value="">{t("inspector.none")}</option>
          {statuses.map((st) => (
            <option value={st.id} key={st.id}>{statusName(st)}</option>
          ))}
          {m.status && !statuses.some((st) => st.id === m.status) && <option value={m.status}>{m.status}</option>}
        </select>
      </label>
      <div class="field">
        <span id="label-heading">{t("inspector.labelField")}</span>
        <div class="label-choices" role="radiogroup" aria-labelledby="label-heading" id="doc-label">
          <button role="radio" aria-checked={!m.label} class={!m.label ? "chosen" : ""} onClick={() => setLabel(null)}>
            {t("inspector.none")}
          </button>
          {(pm?.labels ?? []).map((l) => (
            <button
              role="radio"
              key={l.id}
              data-label={l.id}
              aria-checked={label?.id === l.id}
              class={label?.id === l.id ? "chosen" : ""}
              onClick={() => setLabel(l.id)}
            >
              <span class="label-dot" style={{ background: l.color }} aria-hidden="true" />
              {labelName(l)}
            </button>
          ))}
          {m.label && !label && <span class="muted">{m.label}</span>}
        </div>
      </div>
      <label>
        {t("binder.sectionType")}
        <input
          id="section-type"
          key={s.ulid}
          defaultValue={binder.value.nodes.get(s.ulid)?.section_type ?? ""}
          onChange={(e) => void setSectionType(s.ulid, e.currentTarget.value.trim() || null)}
        />
      </label>
      {setAside.value.has(s.ulid) && (
        <button id="restore-set-aside" onClick={() => restoreSetAside(s.ulid)}>{t("inspector.recover")}</button>
      )}
      <Comments />
      <PopupActions ulid={s.ulid} />
    </>
  );
}

// The shown document's text as of the last pause in typing (at once for another document):
// counting, or even copying, a long text on every keystroke would hold back the keystroke's paint.
// The editor's own document object: counted part by part, never made into one string.
function useSettledBody(s: Session | null): TextLike {
  const pause = paused.value;
  return useMemo(() => (s ? s.queue.held : ""), [s, pause]);
}

export function StatusBar() {
  tick.value;
  const s = current.value;
  const body = useSettledBody(s);
  const words = useMemo(() => countWords(body), [body]);
  const chars = useMemo(() => countChars(body), [body]);
  if (!s) return <footer class="status-bar" id="status-bar"><span class="spacer" /><TargetProgress body={body} /></footer>;
  const q = s.queue;
  const state =
    q.state.kind === "saved" ? t("status.saved")
    : q.state.kind === "saving" ? t("status.saving")
    : q.state.kind === "dirty" ? t("status.dirty")
    : q.state.kind === "conflict" ? t("status.conflict")
    : t("status.failed", { message: q.state.message });
  return (
    <footer class="status-bar" id="status-bar">
      <span id="word-count">{t("status.words", { n: words })}</span>
      <span>{t("status.chars", { n: chars })}</span>
      <span>{t("status.session", { n: Math.max(0, words - s.startWords) })}</span>
      <span class="spacer" />
      <TargetProgress body={body} />
      <span id="save-state" data-state={q.state.kind} role="status">{state}</span>
    </footer>
  );
}

// The manuscript toward the project's word target (and its deadline), as the writer types.
function TargetProgress(props: { body: TextLike }) {
  tick.value;
  const base = manuscriptBase.value;
  const target = wordTarget.value;
  const failure = baseFailure.value;
  if (!target) return null;
  if (!base) return failure ? <span id="word-target" class="word-target failed">{t("progress.failed", { message: failure })}</span> : null;
  const meta = projectMeta.value;
  const line = targetLine(liveWords(base, current.value, inManuscript, props.body), target, meta?.word_deadline, new Date());
  if (!line) return null;
  return (
    <span id="word-target" class="word-target" title={line.title}>
      <span class="target-bar" aria-hidden="true"><span style={{ width: `${Math.round(line.share * 100)}%` }} /></span>
      {line.text}
    </span>
  );
}
