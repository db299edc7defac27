// The inspector's Snapshots tab for the document in the editor, the comparison dialog and the
// confirmation of a restore or a deletion.
import { signal, useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import type { SnapshotInfo } from "../commands";
import { t, type Key } from "../i18n";
import { useModalFocus } from "../lib/modal-focus";
import { binder } from "../stores/binder";
import { current } from "../stores/editor";
import { asShown, bodyOnly, changeCounts, coalesce, sides, withContext, type Piece } from "../lib/word-diff";
import {
  ask,
  asking,
  cancelAsking,
  compareWithCurrent,
  comparePicked,
  comparison,
  confirmAsked,
  dismissMessage,
  followSnapshotEvents,
  hideSnapshots,
  loadSnapshots,
  picked,
  snapshotTime,
  snapshotTitle,
  takeSnapshot,
  togglePicked,
  view,
} from "../stores/snapshots";
import { registerInspectorTab } from "./Panels";
import "./snapshots.css";

// The Snapshots tab of the inspector, with the dialogs it opens; the events that keep its list
// current are followed from the start.
export function registerSnapshotsTab(): void {
  followSnapshotEvents();
  registerInspectorTab({ id: "snapshots", label: () => t("snapshots.tab"), render: () => <SnapshotsTab /> });
}

function SnapshotsTab() {
  const s = current.value;
  if (!s) return <p class="empty">{t("inspector.nothing")}</p>;
  return (
    <>
      <h2>{binder.value.nodes.get(s.ulid)?.title ?? s.queue.meta.title}</h2>
      <SnapshotsPanel ulid={s.ulid} />
      <SnapshotDialogs />
    </>
  );
}

// The snapshot a confirmed restore acted on: its Restore button was disabled while the restore
// ran, so the closing confirmation could not give the focus back to it.
let focusAfter: string | null = null;

// Once the restore is done, a focus left on nothing goes back to that button.
function returnFocus(): void {
  const id = focusAfter;
  focusAfter = null;
  const at = document.activeElement;
  if (id === null || (at && at !== document.body && at.isConnected)) return;
  const row = [...document.querySelectorAll<HTMLElement>("#snapshot-list .snapshot")].find((r) => r.dataset.id === id);
  row?.querySelector<HTMLElement>(".snapshot-restore")?.focus();
}

function SnapshotsPanel({ ulid }: { ulid: string }) {
  const label = useSignal("");
  useEffect(() => void loadSnapshots(ulid), [ulid]);
  useEffect(
    () => () => {
      hideSnapshots();
      focusAfter = null;
    },
    [],
  );
  const v = view.value;
  const list = v.ulid === ulid ? v.list : null;
  useEffect(() => {
    if (!v.busy) returnFocus();
  }, [v.busy]);

  const submit = async (e: Event) => {
    e.preventDefault();
    if (await takeSnapshot(ulid, label.value)) label.value = "";
  };

  return (
    <section class="snapshots-panel" id="snapshots-panel" aria-busy={v.busy}>
      <p class="snapshots-intro muted">{t("snapshots.intro")}</p>
      <form class="snapshot-take" onSubmit={submit}>
        <label>
          {t("snapshots.labelField")}
          <input
            id="snapshot-label"
            value={label.value}
            placeholder={t("snapshots.labelPlaceholder")}
            onInput={(e) => (label.value = e.currentTarget.value)}
          />
        </label>
        <button type="submit" id="snapshot-take" disabled={v.busy}>{t("snapshots.take")}</button>
      </form>
      {v.error && (
        <p class="snapshot-message inline-error" role="alert" id="snapshot-error">
          <span>{v.error}</span>
          <button class="quiet" onClick={dismissMessage} aria-label={t("snapshots.dismiss")}>×</button>
        </p>
      )}
      {v.notice && (
        <p class="snapshot-message snapshot-notice" role="status" id="snapshot-notice">
          <span>{v.notice}</span>
          <button class="quiet" onClick={dismissMessage} aria-label={t("snapshots.dismiss")}>×</button>
        </p>
      )}
      {list === null ? (
        <p class="muted">{t("snapshots.loading")}</p>
      ) : list.length === 0 ? (
        <p class="empty">{t("snapshots.empty")}</p>
      ) : (
        <>
          {list.length >= 2 && (
          <div class="snapshot-compare-two">
            <button id="snapshot-compare-picked" disabled={picked.value.length !== 2 || v.busy} onClick={() => void comparePicked()}>
              {t("snapshots.comparePicked")}
            </button>
            {picked.value.length !== 2 && <span class="muted">{t("snapshots.pickHint")}</span>}
          </div>
          )}
          <ul class="snapshot-list" id="snapshot-list">
            {list.map((s) => (
              <SnapshotRow key={s.id} ulid={ulid} s={s} busy={v.busy} />
            ))}
          </ul>
        </>
      )}
    </section>
  );
}

function SnapshotRow({ ulid, s, busy }: { ulid: string; s: SnapshotInfo; busy: boolean }) {
  const title = snapshotTitle(s);
  return (
    <li class="snapshot" data-id={s.id} data-kind={s.kind}>
      <label class="snapshot-pick" title={t("snapshots.pick")}>
        <input type="checkbox" checked={picked.value.includes(s.id)} onChange={() => togglePicked(s.id)} aria-label={`${t("snapshots.pick")}: ${title}`} />
      </label>
      <div class="snapshot-body">
        <div class="snapshot-title">
          <span class="snapshot-name">{title}</span>
          {s.kind !== "manual" && <span class={`snapshot-kind kind-${s.kind}`}>{t(`snapshots.kind.${s.kind}` as Key)}</span>}
        </div>
        <div class="snapshot-meta muted">
          <time dateTime={`${s.taken_at}Z`}>{snapshotTime(s)}</time> · {t("snapshots.words", { n: s.word_count })}
        </div>
        <div class="snapshot-actions" role="group" aria-label={t("snapshots.actionsFor", { title })}>
          <button class="snapshot-compare" disabled={busy} title={t("snapshots.compareCurrentHint")} onClick={() => void compareWithCurrent(ulid, s)}>
            {t("snapshots.compareCurrent")}
          </button>
          <button class="snapshot-restore" disabled={busy} onClick={() => ask("restore", s)}>{t("snapshots.restore")}</button>
          <button class="snapshot-delete quiet danger" disabled={busy} onClick={() => ask("delete", s)}>{t("snapshots.delete")}</button>
        </div>
      </div>
    </li>
  );
}

function SnapshotDialogs() {
  return (
    <>
      {comparison.value && <CompareDialog />}
      {asking.value && <ConfirmDialog />}
    </>
  );
}

// Escape closes, and focus starts on the dialog's first control.
function useDialogKeys(close: () => void, id: string, covered: () => boolean = () => false) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !covered()) {
        e.preventDefault();
        close();
      }
    };
    document.addEventListener("keydown", onKey);
    document.querySelector<HTMLElement>(`#${id} [data-autofocus]`)?.focus();
    return () => document.removeEventListener("keydown", onKey);
  }, []);
}

function ConfirmDialog() {
  const a = asking.value!;
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, true);
  useDialogKeys(cancelAsking, "snapshot-confirm");
  const title = snapshotTitle(a.snapshot);
  const date = snapshotTime(a.snapshot);
  const restore = a.action === "restore";
  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && cancelAsking()}>
      <div class="dialog snapshot-confirm" id="snapshot-confirm" role="alertdialog" aria-modal="true" aria-labelledby="snapshot-confirm-title" aria-describedby="snapshot-confirm-text" ref={box}>
        <h2 id="snapshot-confirm-title">{restore ? t("snapshots.confirmRestoreTitle") : t("snapshots.confirmDeleteTitle")}</h2>
        <p id="snapshot-confirm-text">
          {restore ? t("snapshots.confirmRestore", { title, date }) : t("snapshots.confirmDelete", { title, date })}
        </p>
        <div class="row end">
          <button id="snapshot-confirm-cancel" data-autofocus onClick={cancelAsking}>{t("snapshots.cancel")}</button>
          <button
            id="snapshot-confirm-ok"
            class={restore ? "primary" : "danger"}
            onClick={() => {
              focusAfter = restore ? a.snapshot.id : null;
              void confirmAsked();
            }}
          >
            {restore ? t("snapshots.restore") : t("snapshots.delete")}
          </button>
        </div>
      </div>
    </div>
  );
}

type Layout = "side" | "inline";
const layout = signal<Layout>("side");
const onlyChanges = signal(true);
const withFrontMatter = signal(false);

function Run({ p }: { p: Piece }) {
  if (p.kind === "equal") return <span>{p.text}</span>;
  if (p.kind === "insert") return <ins>{p.text}</ins>;
  if (p.kind === "delete") return <del>{p.text}</del>;
  return <span class="diff-gap">{t("snapshots.hidden", { n: [...p.text].length })}</span>;
}

function CompareDialog() {
  const c = comparison.value!;
  const close = () => (comparison.value = null);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, true);
  useDialogKeys(close, "snapshot-compare", () => asking.value !== null);
  const all = withFrontMatter.value ? c.diff.ops : bodyOnly(c.diff.ops);
  // The text as the editor shows it; a change to the markers alone still counts as a change.
  const ops = asShown(all);
  const counts = changeCounts(ops);
  const changed = all.some((o) => o.op !== "equal");
  const pieces = onlyChanges.value ? withContext(coalesce(ops)) : coalesce(ops);
  const { before, after } = sides(pieces);
  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div class="dialog snapshot-compare" id="snapshot-compare" role="dialog" aria-modal="true" aria-labelledby="snapshot-compare-title" ref={box}>
        <header class="compare-head">
          <h2 id="snapshot-compare-title">{t("snapshots.compareTitle")}</h2>
          <span class="spacer" />
          <button class="quiet" data-autofocus onClick={close} aria-label={t("snapshots.close")}>×</button>
        </header>
        <p class="compare-summary" id="compare-summary">
          {changed
            ? t("snapshots.changes", { added: t("snapshots.added", { n: counts.added }), removed: t("snapshots.removed", { n: counts.removed }) })
            : t("snapshots.noChanges")}
          <span class="spacer" />
          <button id="compare-restore" onClick={() => ask("restore", c.snapshot)}>{t("snapshots.restoreBefore")}</button>
        </p>
        <div class="compare-options">
          <div role="radiogroup" aria-label={t("snapshots.layout")} class="segmented">
            {(["side", "inline"] as const).map((l) => (
              <button key={l} id={`compare-${l}`} role="radio" aria-checked={layout.value === l} class={layout.value === l ? "active" : ""} onClick={() => (layout.value = l)}>
                {l === "side" ? t("snapshots.sideBySide") : t("snapshots.inline")}
              </button>
            ))}
          </div>
          <label class="check">
            <input type="checkbox" checked={onlyChanges.value} onChange={(e) => (onlyChanges.value = e.currentTarget.checked)} />
            {t("snapshots.onlyChanges")}
          </label>
          <label class="check">
            <input type="checkbox" checked={withFrontMatter.value} onChange={(e) => (withFrontMatter.value = e.currentTarget.checked)} />
            {t("snapshots.frontMatter")}
          </label>
        </div>
        {layout.value === "side" ? (
          <div class="diff-sides" id="compare-sides">
            <div class="diff-side">
              <h3>{t("snapshots.from", { name: c.before })}</h3>
              <div class="diff-text" id="compare-before">{before.map((p, i) => <Run key={i} p={p} />)}</div>
            </div>
            <div class="diff-side">
              <h3>{t("snapshots.to", { name: c.after })}</h3>
              <div class="diff-text" id="compare-after">{after.map((p, i) => <Run key={i} p={p} />)}</div>
            </div>
          </div>
        ) : (
          <div class="diff-inline">
            <h3>
              {t("snapshots.from", { name: c.before })} → {t("snapshots.to", { name: c.after })}
            </h3>
            <div class="diff-text" id="compare-inline">{pieces.map((p, i) => <Run key={i} p={p} />)}</div>
          </div>
        )}
      </div>
    </div>
  );
}
