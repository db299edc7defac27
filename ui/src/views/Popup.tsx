// A popup window's page: one document (or story-bible entry) in the same editor, save queue and
// conflict dialog as the main window, or the notes of one document.
import type { EditorView } from "@codemirror/view";
import { useEffect } from "preact/hooks";
import { t } from "../i18n";
import { call } from "../ipc";
import { followBinderEvents, loadBinder } from "../stores/binder";
import { current, editMeta, flushAll, openDocument, tick } from "../stores/editor";
import { attempt, showError } from "../stores/errors";
import { loadProjectMeta } from "../stores/projectMeta";
import { followHighlights, followPopupMenu } from "../stores/menu";
import { loadSettings } from "../stores/settings";
import { followLook, followPathChanges, followPopupClose, followRestores, holdInputOf, openInWindow, placeWhenShown, popupCloseProblem, popupHeld, type PopupRoute } from "../stores/popups";
import { Editor } from "./Editor";
import { ConflictDialog, Toasts } from "./Dialogs";
import "./popup.css";

// What the writer puts in before the popup shows its document (keys, a paste, an input method's
// text, a drop), held to be put at the end of its text: from the page's first moment the writer
// may type, and nothing is dropped or lands at the text's start.
let stopInput: (() => void) | null = null;

function stopHolding(): void {
  popupHeld.taking = false;
  stopInput?.();
  stopInput = null;
}

// Once the document is shown: the caret at the end of the text, the text held put there, and
// from then on the popup takes the writer's input. False while the document is not shown yet.
function takeKeys(route: PopupRoute, text: string): boolean {
  if (route.kind === "notes") {
    const notes = document.getElementById("popup-notes") as HTMLTextAreaElement | null;
    if (!notes) return false;
    if (text) {
      notes.value += text;
      editMeta({ notes: notes.value || null });
    }
    notes.focus();
    notes.setSelectionRange(notes.value.length, notes.value.length);
  } else {
    const v = (document.querySelector(".editor-host") as (HTMLElement & { editorView?: EditorView }) | null)?.editorView;
    // The editor's state before the document comes is the empty read-only one.
    if (!v || v.state.readOnly) return false;
    const end = v.state.doc.length;
    v.dispatch({
      changes: text ? { from: end, insert: text } : undefined,
      selection: { anchor: end + text.length },
      scrollIntoView: true,
      userEvent: "input.type",
    });
    v.focus();
  }
  stopHolding();
  // In the log, for support and the tests: from here the popup takes the writer's keys.
  void call("log_event", { level: "info", target: "popup", message: `ready for typing: ${route.kind}` }).catch(() => undefined);
  return true;
}

async function start(route: PopupRoute): Promise<void> {
  stopInput = holdInputOf(window, popupHeld);
  void call("log_event", { level: "info", target: "popup", message: `opening: ${route.kind}` }).catch(() => undefined);
  await loadSettings();
  // The project's typography, as the main window shows it.
  await Promise.all([loadBinder(), loadProjectMeta()]);
  followBinderEvents();
  const d = await attempt(() => call("read_document_cmd", { path: route.path }));
  if (d) await openDocument(d.ulid, route.path);
  // Without a document (its error shown) the keys act as usual, and what was held is shown.
  if (!d || !current.peek()) {
    stopHolding();
    const text = popupHeld.take();
    if (text !== "") showError(new Error(t("popup.heldNotPlaced", { text })));
    return;
  }
  // The editor has mostly taken the document by now (it renders as the document opens); until it
  // has, the input stays held, so none lands at the text's start.
  placeWhenShown(popupHeld, (text) => takeKeys(route, text), () => {
    stopHolding();
    void call("log_event", { level: "warn", target: "popup", message: `never shown: ${route.kind}` }).catch(() => undefined);
  });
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
    // The menu's items chosen while this window is in front act here, not in the main window.
    const unmenu = followPopupMenu();
    // The Tools menu's highlights are the application's: shown here as in the main window.
    const unhighlights = followHighlights();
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
      unmenu();
      unhighlights();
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
