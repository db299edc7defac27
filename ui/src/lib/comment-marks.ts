// The editor's side of comments: the anchored passages highlighted (resolved ones faintly, the
// chosen one strongly), a click on one choosing its comment, the text handed on after each
// change (for orphan detection), and the view itself for the commands that select or insert.
// The comment store sets the hooks; this file knows nothing of stores.
import { StateEffect, StateField, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { findAnchors } from "./comment-anchors";
import { touchesMarkers } from "./markers";

export interface CommentHooks {
  resolved(id: string): boolean;
  active(): string | null;
  pick(id: string): void;
  // After each change: the text, made only when asked for (a long text is not copied per keystroke),
  // and whether the change can have made, broken or removed a marker.
  changed(text: () => string, markersTouched: boolean): void;
}

let hooks: CommentHooks | null = null;
let active: EditorView | null = null;

export function setCommentHooks(h: CommentHooks | null): void {
  hooks = h;
}

// The editor view on screen, or null when no document is shown.
export function editorView(): EditorView | null {
  return active && active.dom.isConnected ? active : null;
}

const refresh = StateEffect.define<null>();

// Redraws the highlights after the comments changed (resolved, chosen, added).
export function refreshComments(): void {
  editorView()?.dispatch({ effects: refresh.of(null) });
}

// The anchor's markers stand in the text as a small sign before the passage and nothing after
// it; the marker guard (markers.ts) keeps them whole and the caret steps over them.
class AnchorSign extends WidgetType {
  constructor(readonly id: string) {
    super();
  }
  eq(other: AnchorSign) {
    return other.id === this.id;
  }
  toDOM() {
    const el = document.createElement("span");
    el.className = "cm-comment-sign";
    el.setAttribute("data-comment", this.id);
    el.setAttribute("aria-hidden", "true");
    return el;
  }
}

const hiddenEnd = Decoration.replace({});

export interface Passage {
  from: number;
  to: number;
}

const holdEffect = StateEffect.define<Passage | null>();

// The passage a comment is being written on, kept in step with the edits made meanwhile (words
// typed at its edges stay outside it); null once its words are gone, and in the state of any
// other document, so that a comment never lands on other words.
export const commentPassage = StateField.define<Passage | null>({
  create: () => null,
  update(held, tr) {
    if (held && tr.docChanged) {
      const from = tr.changes.mapPos(held.from, 1);
      const to = tr.changes.mapPos(held.to, -1);
      held = from < to ? { from, to } : null;
    }
    for (const e of tr.effects) if (e.is(holdEffect)) held = e.value;
    return held;
  },
});

// The effect that sets (or, with null, drops) the passage held for a new comment.
export const holdPassage = (p: Passage | null) => holdEffect.of(p);

// The passage held in this state: null when it is gone, undefined when the state keeps none.
export function heldPassage(state: EditorState): Passage | null | undefined {
  return state.field(commentPassage, false);
}

// The passages, their signs and their hidden ends for a text. Anchors may nest or overlap: the
// set sorts them.
export function anchorDecorations(text: string, resolved: (id: string) => boolean, chosen: string | null): DecorationSet {
  const out = [];
  for (const a of findAnchors(text)) {
    const cls = `cm-comment${resolved(a.id) ? " cm-comment-resolved" : ""}${chosen === a.id ? " cm-comment-active" : ""}`;
    out.push(Decoration.replace({ widget: new AnchorSign(a.id) }).range(a.openFrom, a.from));
    if (a.to > a.from) out.push(Decoration.mark({ class: cls, attributes: { "data-comment": a.id } }).range(a.from, a.to));
    out.push(hiddenEnd.range(a.to, a.closeTo));
  }
  return Decoration.set(out, true);
}

function build(view: EditorView): DecorationSet {
  return anchorDecorations(view.state.doc.toString(), (id) => hooks?.resolved(id) ?? false, hooks?.active() ?? null);
}

const highlight = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(readonly view: EditorView) {
      active = view;
      this.decorations = build(view);
    }
    update(u: ViewUpdate) {
      active = u.view;
      const refreshed = u.transactions.some((tr) => tr.effects.some((e) => e.is(refresh)));
      // The anchors are found again only when an edit touched a marker; otherwise they stand
      // where they stood, shifted.
      const touched = u.docChanged && u.transactions.some((tr) => tr.docChanged && touchesMarkers(tr));
      if (refreshed || touched) this.decorations = build(u.view);
      else if (u.docChanged) this.decorations = this.decorations.map(u.changes);
      if (u.docChanged) {
        const doc = u.state.doc;
        hooks?.changed(() => doc.toString(), touched);
      }
    }
    destroy() {
      if (active === this.view) active = null;
    }
  },
  {
    decorations: (v) => v.decorations,
    eventHandlers: {
      click(e) {
        const el = (e.target as HTMLElement | null)?.closest?.("[data-comment]");
        const id = el?.getAttribute("data-comment");
        if (id) hooks?.pick(id);
      },
    },
  },
);

export const commentMarks: Extension = [highlight, commentPassage];
