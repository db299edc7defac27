// The dialog of a single-document import into the story bible: entry type and title, then the
// report of what was carried over and what was left out.
import { useEffect, useRef } from "preact/hooks";
import { t, type Key } from "../i18n";
import type { ImportReport } from "../commands";
import {
  closeImport,
  droppedSummary,
  droppedText,
  editDraft,
  ENTRY_TYPES,
  importsWaiting,
  importStage,
  reportCountsText,
  runImport,
  titleFromFileName,
} from "../stores/storybible-import";
import { useModalFocus } from "../lib/modal-focus";
import "./storybible-import.css";

export { droppedSummary };

function Report({ file, report }: { file: string; report: ImportReport }) {
  const dropped = droppedSummary(report.dropped);
  return (
    <div id="sb-import-report">
      <p>{reportCountsText(file, report)}</p>
      {dropped.length === 0 ? (
        <p>{t("sbImport.nothingDropped")}</p>
      ) : (
        <>
          <p>{t("sbImport.droppedIntro")}</p>
          <ul>
            {dropped.map((d) => (
              <li key={d.kind} data-kind={d.kind}>
                {droppedText(d.kind, d.n)}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

export function StoryBibleImport() {
  const stage = importStage.value;
  const box = useRef<HTMLDivElement>(null);
  const close = useRef<HTMLButtonElement>(null);
  useModalFocus(box, stage !== null, closeImport);
  // The new entry opens in the editor behind the report, and the editor takes the caret as it
  // opens: the report takes it back, so that a key pressed here never types into the entry.
  const done = stage?.kind === "done";
  useEffect(() => {
    if (!done) return;
    close.current?.focus();
    const keep = (e: FocusEvent) => {
      if (e.target instanceof HTMLElement && e.target.isContentEditable && !box.current?.contains(e.target)) close.current?.focus();
    };
    document.addEventListener("focusin", keep);
    return () => document.removeEventListener("focusin", keep);
  }, [done]);
  if (!stage) return null;
  const { draft } = stage;
  const edit = editDraft;
  const running = stage.kind === "running";
  return (
    <div class="backdrop">
      <div class="dialog sb-import" role="dialog" aria-modal="true" aria-labelledby="sb-import-title" id="sb-import-dialog" ref={box}>
        <h2 id="sb-import-title">{t("sbImport.title", { file: draft.file.name })}</h2>
        {importsWaiting.value > 0 && (
          <p class="sb-import-waiting" id="sb-import-waiting">
            {t("sbImport.waiting", { n: importsWaiting.value })}
          </p>
        )}
        {stage.kind === "done" ? (
          <Report file={draft.file.name} report={stage.reply.report} />
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void runImport(draft);
            }}
          >
            <label>
              {t("sbImport.entryType")}
              <select id="sb-import-type" value={draft.entryType} disabled={running} onChange={(e) => edit({ entryType: e.currentTarget.value })}>
                {ENTRY_TYPES.map((type) => (
                  <option key={type} value={type}>
                    {t(`sbImport.type.${type}` as Key)}
                  </option>
                ))}
              </select>
            </label>
            <label>
              {t("sbImport.entryTitle")}
              <input
                id="sb-import-name"
                value={draft.title}
                disabled={running}
                placeholder={titleFromFileName(draft.file.name)}
                onInput={(e) => edit({ title: e.currentTarget.value })}
              />
            </label>
            {stage.kind === "failed" && (
              <p class="sb-import-error" role="alert">
                {stage.message}
              </p>
            )}
            <div class="row">
              <button id="sb-import-run" type="submit" disabled={stage.kind === "running"}>
                {stage.kind === "running" ? t("sbImport.running") : t("sbImport.run")}
              </button>
              <button type="button" id="sb-import-cancel" onClick={closeImport}>
                {t("sbImport.cancel")}
              </button>
            </div>
          </form>
        )}
        {stage.kind === "done" && (
          <div class="row">
            <button id="sb-import-close" ref={close} onClick={closeImport}>
              {t("sbImport.close")}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
