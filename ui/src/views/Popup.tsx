// A popup window's page: one document (or story-bible entry) in the same editor, save queue and
// conflict dialog as the main window, or the notes of one document.
import type { EditorView } from "@codemirror/view";
import { useEffect } from "preact/hooks";
import { t } from "../i18n";
import { call } from "../ipc";
import { followBinderEvents, loadBinder } from "../stores/binder";
import { current, editMeta, flushAll, openDocument, tick } from "../stores/editor";
import { attempt } from "../stores/errors";
import { loadProjectMeta } from "../stores/projectMeta";
import { loadSettings } from "../stores/settings";
import { followLook, followPathChanges, followPopupClose, followRestores, openInWindow, popupCloseProblem, type PopupRoute } from "../stores/popups";
import { Editor } from "./Editor";
import { ConflictDialog, Toasts } from "./Dialogs";
import "./popup.css";

async function start(route: PopupRoute): Promise<void> {
  await loadSettings();
  // The project's typography, as the main window shows it.
  await Promise.all([loadBinder(), loadProjectMeta()]);
  followBinderEvents();
  const d = await attempt(() => call("read_document_cmd", { path: route.path }));
  if (!d) return;
  await openDocument(d.ulid, route.path);
  // The popup opens ready for typing, the caret at the end of the text (once the editor view
  // has taken the document, which its effect does after the next frame).
  setTimeout(() => {
    const v = (document.querySelector(".editor-host") as (HTMLElement & { editorView?: EditorView }) | null)?.editorView;
    if (!v) return;
    v.dispatch({ selection: { anchor: v.state.doc.length } });
    v.focus();
    // In the log, for support and the tests: from here the popup takes the writer's keys.
    void call("log_event", { level: "info", target: "popup", message: `ready for typing: ${route.kind}` }).catch(() => undefined);
  }, 150);
}

function Notes() {
  tick.value;
  const s = current.value;
  if (!s) return <p class="empty">{t("editor.loading")}</p>;
  return (
    <textarea
      id="popup-notes"
      class="popup-notes"
      aria-label={t("popup.notes")}
      value={s.queue.meta.notes ?? ""}
      onInput={(e) => editMeta({ notes: e.currentTarget.value || null })}
    />
  );
}

export function PopupApp({ route }: { route: PopupRoute }) {
  useEffect(() => {
    void start(route);
    // The window's close waits for the typing to be saved (see popupCloseRequested).
    const unlisten = followPopupClose();
    // Renames, moves and the Trash in the main window: the saves follow the document.
    const unfollow = followPathChanges(route);
    // The main window's theme and language, as the writer changes them.
    const unlook = followLook();
    // A snapshot restored elsewhere: the text shown is the restored one.
    const unrestore = followRestores();
    // Typing is also saved whenever the window loses the writer's attention.
    const save = () => void flushAll();
    window.addEventListener("beforeunload", save);
    window.addEventListener("blur", save);
    document.addEventListener("visibilitychange", save);
    return () => {
      unlisten();
      unfollow();
      unlook();
      unrestore();
      window.removeEventListener("beforeunload", save);
      window.removeEventListener("blur", save);
      document.removeEventListener("visibilitychange", save);
    };
  }, []);
  tick.value;
  const s = current.value;
  const title = s?.queue.meta.title ?? route.path;
  return (
    <div class="app popup" data-kind={route.kind} data-path={route.path}>
      <header class="popup-bar">
        <h1 id="popup-title">{route.kind === "notes" ? t("popup.notesOf", { title }) : title}</h1>
        <span class="spacer" />
        <span id="popup-save-state" class="faint">{s ? (s.queue.dirty ? t("popup.unsaved") : t("popup.saved")) : ""}</span>
      </header>
      {popupCloseProblem.value !== null && (
        <p id="popup-close-problem" class="popup-close-problem" role="alert">
          {t("popup.closeKept", { message: popupCloseProblem.value })}
        </p>
      )}
      {route.kind === "notes" ? <Notes /> : <Editor />}
      <ConflictDialog />
      <Toasts />
    </div>
  );
}

// The inspector's way out: the open document in a window of its own, or its notes.
export function PopupActions({ ulid }: { ulid: string }) {
  return (
    <div class="popup-actions">
      <button id="open-in-window" class="quiet" onClick={() => void openInWindow(ulid, "document")}>{t("popup.openInWindow")}</button>
      <button id="open-notes-window" class="quiet" onClick={() => void openInWindow(ulid, "notes")}>{t("popup.openNotes")}</button>
    </div>
  );
}
