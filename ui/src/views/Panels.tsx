// The inspector, the status bar, the conflict dialog and the error toasts.
import { useSignal } from "@preact/signals";
import { t } from "../i18n";
import { mergeDraft } from "../lib/conflict";
import { binder, setSectionType } from "../stores/binder";
import { errors, dismiss } from "../stores/errors";
import { Comments } from "./Comments";
import { SnapshotsTab } from "./Snapshots";
import { PopupActions } from "./Popup";
import { chooseInConflict, conflict, countWords, current, editMeta, restoreSetAside, setAside, tick } from "../stores/editor";

export function Inspector() {
  tick.value;
  const s = current.value;
  if (!s) return <aside class="inspector" aria-label={t("inspector.label")} />;
  const m = s.queue.meta;
  return (
    <aside class="inspector" id="inspector" aria-label={t("inspector.label")}>
      {/* The binder's title: a rename changes the node and its file name, not the front matter. */}
      <h2>{binder.value.nodes.get(s.ulid)?.title ?? m.title}</h2>
      <PopupActions ulid={s.ulid} />
      <SnapshotsTab ulid={s.ulid} />
      <label>
        {t("inspector.synopsis")}
        <textarea id="synopsis" value={m.synopsis ?? ""} onInput={(e) => editMeta({ synopsis: e.currentTarget.value || null })} />
      </label>
      <label>
        {t("inspector.status")}
        <input id="doc-status" value={m.status ?? ""} onInput={(e) => editMeta({ status: e.currentTarget.value || null })} />
      </label>
      <label>
        {t("inspector.labelField")}
        <input id="doc-label" value={m.label ?? ""} onInput={(e) => editMeta({ label: e.currentTarget.value || null })} />
      </label>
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
    </aside>
  );
}

export function StatusBar() {
  tick.value;
  const s = current.value;
  if (!s) return <footer class="status-bar" />;
  const q = s.queue;
  const words = countWords(q.body);
  const state =
    q.state.kind === "saved" ? t("status.saved")
    : q.state.kind === "saving" ? t("status.saving")
    : q.state.kind === "dirty" ? t("status.dirty")
    : q.state.kind === "conflict" ? t("status.conflict")
    : t("status.failed", { message: q.state.message });
  return (
    <footer class="status-bar" id="status-bar">
      <span id="word-count">{t("status.words", { n: words })}</span>
      <span>{t("status.chars", { n: [...q.body].length })}</span>
      <span>{t("status.session", { n: Math.max(0, words - s.startWords) })}</span>
      <span class="spacer" />
      <span id="save-state" data-state={q.state.kind} role="status">{state}</span>
    </footer>
  );
}

export function ConflictDialog() {
  const c = conflict.value;
  const editing = useSignal<string | null>(null);
  if (!c) return null;
  return (
    <div class="backdrop">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="conflict-title" id="conflict-dialog">
        <h2 id="conflict-title">{t("conflict.title")}</h2>
        <p>{t("conflict.explain")}</p>
        {editing.value === null ? (
          <div class="versions">
            <label>
              {t("conflict.mine")}
              <textarea id="conflict-mine" readOnly value={c.texts.mine} />
            </label>
            <label>
              {c.texts.merged !== null ? t("conflict.merged") : t("conflict.theirs")}
              <textarea id="conflict-theirs" readOnly value={c.texts.merged ?? c.texts.theirs} />
            </label>
          </div>
        ) : (
          <textarea id="conflict-merge" class="merge" value={editing.value} onInput={(e) => (editing.value = e.currentTarget.value)} />
        )}
        <div class="row">
          {editing.value === null ? (
            <>
              <button id="conflict-keep-mine" onClick={() => void chooseInConflict("mine")}>{t("conflict.keepMine")}</button>
              <button id="conflict-take-theirs" onClick={() => void chooseInConflict("theirs")}>{t("conflict.takeTheirs")}</button>
              <button id="conflict-edit-merge" onClick={() => (editing.value = mergeDraft(c.texts))}>{t("conflict.editMerge")}</button>
            </>
          ) : (
            <button
              id="conflict-save-merge"
              onClick={() => {
                const text = editing.value ?? "";
                editing.value = null;
                void chooseInConflict("merge", text);
              }}
            >
              {t("conflict.saveMerge")}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

export function Toasts() {
  return (
    <div class="toasts" aria-live="assertive">
      {errors.value.map((e) => (
        <div class="toast" role="alert" key={e.id}>
          <strong>{t("error.title")}</strong>
          <span class="toast-message">{e.message}</span>
          <button onClick={() => dismiss(e.id)}>{t("error.dismiss")}</button>
        </div>
      ))}
    </div>
  );
}
