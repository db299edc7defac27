// The Import manuscript… dialog: pick a manuscript, see what will be imported, choose where
// and in which language, then import and open.
import { useRef } from "preact/hooks";
import { t } from "../i18n";
import { useModalFocus } from "../lib/modal-focus";
import {
  cancelImportManuscript,
  editManuscriptDraft,
  formatLabel,
  manuscriptDestination,
  manuscriptDraft,
  openImportManuscript,
  pickManuscript,
  pickManuscriptFolder,
  previewCount,
  runImportManuscript,
} from "../stores/import-manuscript";
import "./import-manuscript.css";

// The home screen's entry.
export function ImportManuscriptButton() {
  return (
    <button id="import-manuscript" onClick={openImportManuscript}>{t("importMs.open")}</button>
  );
}

function Busy({ id, label }: { id: string; label: string }) {
  return (
    <div class="ims-progress" id={id} role="status">
      <div class="ims-bar" role="progressbar" aria-label={label} />
      <span>{label}</span>
    </div>
  );
}

export function ImportManuscriptDialog() {
  const d = manuscriptDraft.value;
  const box = useRef<HTMLFormElement>(null);
  // Escape is the dialog's own: the modal stack stops it before the page's listeners (the
  // story bible's menu, distraction-free mode…) can act on it behind the dialog.
  useModalFocus(box, d !== null, cancelImportManuscript);
  if (!d) return null;
  const importing = d.stage === "importing";
  const picking = importing || d.stage === "detecting";
  const ready = d.stage === "ready" && d.detection !== null;
  const submit = (e: Event) => {
    e.preventDefault();
    void runImportManuscript();
  };
  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && cancelImportManuscript()}>
      <form class="dialog ims-dialog" id="import-manuscript-dialog" role="dialog" aria-modal="true" aria-labelledby="ims-title" aria-busy={picking} onSubmit={submit} ref={box}>
        <h2 id="ims-title">{t("importMs.title")}</h2>
        <p class="muted">{t("importMs.intro")}</p>
        <div class="row">
          <button type="button" id="ims-pick-file" disabled={picking} onClick={() => void pickManuscript(false)}>{t("importMs.pickFile")}</button>
          <button type="button" id="ims-pick-bundle" disabled={picking} onClick={() => void pickManuscript(true)}>{t("importMs.pickBundle")}</button>
        </div>
        {d.source && (
          <div class="ims-field">
            <span>{t("importMs.source")}</span>
            <code class="ims-path" id="ims-source">{d.source}</code>
          </div>
        )}
        {d.stage === "detecting" && <Busy id="ims-detecting" label={t("importMs.detecting")} />}
        {ready && d.detection && (
          <>
            <p id="ims-preview" data-format={d.detection.format} data-count={d.detection.nodeCount}>
              <strong>{formatLabel(d.detection.format)}</strong> · {previewCount(d.detection)}
            </p>
            <label class="ims-field">
              <span>{t("importMs.name")}</span>
              <input id="ims-name" value={d.name} onInput={(e) => editManuscriptDraft({ name: e.currentTarget.value })} />
            </label>
            <div class="ims-field">
              <span>{t("importMs.destination")}</span>
              <code class="ims-path" id="ims-destination">{manuscriptDestination(d)}</code>
              <div class="row">
                <button type="button" id="ims-choose-folder" onClick={() => void pickManuscriptFolder()}>{t("importMs.chooseFolder")}</button>
                {d.folder !== null && (
                  <button type="button" class="quiet" onClick={() => editManuscriptDraft({ folder: null })}>{t("importMs.useProjects")}</button>
                )}
              </div>
              <p class="muted ims-small">{t("importMs.emptyOnly")}</p>
            </div>
            <label class="ims-field">
              <span>{t("importMs.language")}</span>
              <select id="ims-language" value={d.language} onChange={(e) => editManuscriptDraft({ language: e.currentTarget.value })}>
                <option value="en">English</option>
                <option value="es">Español</option>
              </select>
            </label>
          </>
        )}
        {importing && <Busy id="ims-importing" label={t("importMs.importing")} />}
        {d.error && <p class="inline-error" role="alert" id="ims-error">{d.error}</p>}
        <div class="row ims-end">
          <button type="button" id="ims-cancel" disabled={importing} onClick={cancelImportManuscript}>{t("importMs.cancel")}</button>
          <button type="submit" id="ims-run" class="primary" disabled={d.stage !== "ready"}>{t("importMs.run")}</button>
        </div>
      </form>
    </div>
  );
}
