// Modal dialogs keep the keyboard: Tab and Shift+Tab cycle through the topmost dialog's
// controls, Escape closes it (when it gives a way to close), and focus returns on close to where
// it was before the dialog opened. One listener for the page; the open dialogs stack.
import { EditorView } from "@codemirror/view";
import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

interface Modal {
  box: () => HTMLElement | null;
  escape: () => (() => void) | undefined;
}

const open: Modal[] = [];

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "summary",
  "[contenteditable=true]",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

// The controls Tab reaches in `box`, in document order: shown and not taken out of the order.
export function focusables(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.tabIndex >= 0 && !el.closest("[hidden], [inert]") && el.getClientRects().length > 0,
  );
}

// The index Tab (or Shift+Tab) moves to among `count` controls from `at` (-1: focus is on none
// of them, so the first, or the last going back).
export function nextIndex(at: number, count: number, back: boolean): number {
  if (at < 0) return back ? count - 1 : 0;
  return (at + (back ? count - 1 : 1)) % count;
}

function onKeyDown(e: KeyboardEvent): void {
  const top = open.at(-1);
  const box = top?.box();
  if (!top || !box || !box.isConnected) return;
  // WebKitGTK names Shift+Tab (GTK's ISO_Left_Tab) "Unidentified": its code is still Tab.
  if ((e.key === "Tab" || e.code === "Tab") && !e.ctrlKey && !e.altKey && !e.metaKey) {
    e.preventDefault();
    const items = focusables(box);
    if (items.length === 0) return box.focus();
    items[nextIndex(items.indexOf(document.activeElement as HTMLElement), items.length, e.shiftKey)]!.focus();
    return;
  }
  const escape = top.escape();
  if (e.key === "Escape" && escape && !e.defaultPrevented) {
    e.preventDefault();
    e.stopPropagation();
    escape();
  }
}

// Whether a modal dialog holds the keyboard: the page's shortcuts then stay out of the work
// behind it (a new document made there would take the focus from the dialog).
export function modalShown(): boolean {
  return open.some((m) => m.box()?.isConnected ?? false);
}

let listening = false;

// WebKit leaves the page's selection in the editor when a click or a script puts the focus on a
// button or a dialog, and then types the keys pressed there into that selection: a letter meant
// for the dialog replaced the writer's selected words. An edit of an editable region that does
// not hold the focus is refused; a drop, aimed with the mouse, is let through.
function editOnlyWithTheFocus(e: InputEvent): void {
  const target = e.target;
  if (!(target instanceof HTMLElement) || !target.isContentEditable) return;
  if (e.inputType === "insertFromDrop" || e.inputType === "deleteByDrag") return;
  // The focus on the editable region itself, or inside it; not on the page's body.
  const at = document.activeElement;
  if (at instanceof HTMLElement && at.isContentEditable && (target.contains(at) || at.contains(target))) return;
  e.preventDefault();
}
if (typeof document !== "undefined") document.addEventListener("beforeinput", editOnlyWithTheFocus, true);

// The focus on `el`, an editor's text through its view: a plain focus() of a text while the
// page's selection is elsewhere (a dialog's field) lets WebKit put the caret at the start, and
// the editor, hearing of that more than a moment later (under load), takes it for the writer's
// own move. The view puts its selection back into the page as it takes the focus.
export function focusBack(el: HTMLElement): void {
  const editor = el.closest<HTMLElement>(".cm-editor");
  const view = editor ? EditorView.findFromDOM(editor) : null;
  if (view) view.focus();
  else el.focus();
}

// The focus back where it was before a dialog or panel in `box` opened, unless the writer has
// put it somewhere else meanwhile.
function giveBack(from: Element | null, box: HTMLElement | null): void {
  const at = document.activeElement;
  const lost = !at || at === document.body || !at.isConnected || (box?.contains(at) ?? false);
  // An opener hidden meanwhile (a sheet the dialog took over from) is left to its owner.
  if (lost && from instanceof HTMLElement && from.isConnected && from.getClientRects().length > 0) focusBack(from);
}

// For a panel that takes the focus without holding it (Tab goes on through the page, its own
// keys close it): once `shown` ends, the focus goes back as it does from a modal dialog.
export function useFocusBack(ref: RefObject<HTMLElement>, shown: boolean): void {
  const back = useRef<Element | null>(null);
  const was = useRef(false);
  if (shown && !was.current) back.current = document.activeElement;
  was.current = shown;
  useEffect(() => {
    if (!shown) return;
    const box = ref.current;
    const from = back.current;
    return () => giveBack(from, box);
  }, [shown]);
}

// For the dialog element `ref` points to, while `shown`: `onEscape` is how Escape closes it;
// without one the dialog handles Escape itself (or must not close by it: a choice is required).
export function useModalFocus(ref: RefObject<HTMLElement>, shown: boolean, onEscape?: () => void): void {
  const back = useRef<Element | null>(null);
  const was = useRef(false);
  // Taken as the dialog first renders, before it (or its own code) moves the focus in.
  if (shown && !was.current) back.current = document.activeElement;
  was.current = shown;
  const escape = useRef(onEscape);
  escape.current = onEscape;
  useEffect(() => {
    if (!shown) return;
    if (!listening) {
      document.addEventListener("keydown", onKeyDown, true);
      listening = true;
    }
    const modal: Modal = { box: () => ref.current, escape: () => escape.current };
    open.push(modal);
    const box = ref.current;
    if (box && !box.contains(document.activeElement)) {
      const first = box.querySelector<HTMLElement>("[autofocus], [data-autofocus]") ?? focusables(box)[0];
      if (first) first.focus();
      else {
        if (!box.hasAttribute("tabindex")) box.tabIndex = -1;
        box.focus();
      }
    }
    const from = back.current;
    return () => {
      open.splice(open.indexOf(modal), 1);
      giveBack(from, box);
    };
  }, [shown]);
}
