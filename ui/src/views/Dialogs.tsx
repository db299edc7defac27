// The dialogs and notices every window shows over its page: the conflict between the writer's
// typing and an outside edit, the close that could not save, and the error toasts.
import { useSignal } from "@preact/signals";
import { useRef } from "preact/hooks";
import { t } from "../i18n";
import { mergeDraft } from "../lib/conflict";
import { useModalFocus } from "../lib/modal-focus";
import { closeProblem, closeWindow, keepWindowOpen } from "../stores/close";
import { chooseInConflict, conflict } from "../stores/editor";
import { dismiss, errors } from "../stores/errors";

export function ConflictDialog() {
  const c = conflict.value;
  const editing = useSignal<string | null>(null);
  // No Escape: leaving without a choice would leave the document's saves stopped.
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, c !== null);
  if (!c) return null;
  return (
    <div class="backdrop">
      <div class="dialog" role="dialog" aria-modal="true" aria-labelledby="conflict-title" id="conflict-dialog" ref={box}>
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

// The window was asked to close while a text could not be saved.
export function CloseDialog() {
  const problem = closeProblem.value;
  // Escape is the safe answer: the window stays open with the text.
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, problem !== null, keepWindowOpen);
  if (problem === null) return null;
  return (
    <div class="backdrop">
      <div class="dialog narrow" role="alertdialog" aria-modal="true" aria-labelledby="close-title" aria-describedby="close-explain" id="close-dialog" ref={box}>
        <h2 id="close-title">{t("close.title")}</h2>
        <p id="close-explain">{t("close.explain", { reason: problem })}</p>
        <div class="row">
          <button id="close-keep-open" autoFocus onClick={keepWindowOpen}>{t("close.keepOpen")}</button>
          <button id="close-anyway" class="danger" onClick={() => void closeWindow()}>{t("close.anyway")}</button>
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
