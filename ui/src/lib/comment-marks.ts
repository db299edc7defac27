// The editor's side of comments: the anchored passages highlighted (resolved ones faintly, the
// chosen one strongly), a click on one choosing its comment, the text handed on after each
// change (for orphan detection), and the view itself for the commands that select or insert.
// The comment store sets the hooks; this file knows nothing of stores.
import { RangeSetBuilder, StateEffect, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { findAnchors } from "./comment-anchors";

export interface CommentHooks {
  resolved(id: string): boolean;
  active(): string | null;
  pick(id: string): void;
  changed(text: string): void;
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

function build(view: EditorView): DecorationSet {
  const b = new RangeSetBuilder<Decoration>();
  const text = view.state.doc.toString();
  const chosen = hooks?.active() ?? null;
  const anchors = findAnchors(text).sort((x, y) => x.from - y.from);
  for (const a of anchors) {
    if (a.to <= a.from) continue;
    const cls = `cm-comment${hooks?.resolved(a.id) ? " cm-comment-resolved" : ""}${chosen === a.id ? " cm-comment-active" : ""}`;
    b.add(a.from, a.to, Decoration.mark({ class: cls, attributes: { "data-comment": a.id } }));
  }
  return b.finish();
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
      if (u.docChanged || refreshed) this.decorations = build(u.view);
      if (u.docChanged) hooks?.changed(u.state.doc.toString());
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

export const commentMarks: Extension = [highlight];
