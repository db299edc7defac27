// The store's inline markers (<!--align:…-->, <!--wl:…-->, <!--c:…-->, and the closing
// <!--/c:…--> of a comment anchor): shown small and faded, skipped by the caret as one unit,
// and protected so that no edit breaks one apart.
import { EditorState, RangeSetBuilder, StateField, type Extension, type Text, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";

const MARKER = /<!--\/?(?:align|wl|c):[\s\S]*?-->/g;

export function markerRanges(text: string): [number, number][] {
  const out: [number, number][] = [];
  for (const m of text.matchAll(MARKER)) out.push([m.index!, m.index! + m[0].length]);
  return out;
}

const mark = Decoration.mark({ class: "cm-velmora-marker" });

function build(view: EditorView): DecorationSet {
  const b = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    const text = view.state.doc.sliceString(from, to);
    for (const [a, z] of markerRanges(text)) b.add(from + a, from + z, mark);
  }
  return b.finish();
}

const decorations = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = build(view);
    }
    update(u: ViewUpdate) {
      // A keystroke away from every marker moves the marks along; the visible text is read again
      // only when an edit touched a marker or other lines came into view.
      if (u.viewportMoved || (u.docChanged && u.transactions.some((tr) => tr.docChanged && touchesMarkers(tr)))) {
        this.decorations = build(u.view);
      } else if (u.docChanged) this.decorations = this.decorations.map(u.changes);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.decorations ?? Decoration.none),
  },
);

// Whether an edit can have made, broken or changed a marker: the lines it touched, before or
// after it, hold a marker's "<!--" or "-->". Every other edit leaves each marker whole and where
// it was, only shifted (a marker's ends stand on such lines, so no such edit lands on one).
export function touchesMarkers(tr: Transaction): boolean {
  let touched = false;
  const holds = (doc: Text, from: number, to: number) => {
    const lines = doc.sliceString(doc.lineAt(from).from, doc.lineAt(to).to);
    return lines.includes("<!--") || lines.includes("-->");
  };
  tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    touched ||= holds(tr.startState.doc, fromA, toA) || holds(tr.newDoc, fromB, toB);
  });
  return touched;
}

// The document's markers as [from, to, from, to, …]: found once for the document, then shifted
// along each edit, and found again only after an edit that touches one. A keystroke in a long
// text never reads the whole text.
const markerSpans = StateField.define<readonly number[]>({
  create: (state) => markerRanges(state.doc.toString()).flat(),
  update(spans, tr) {
    if (!tr.docChanged) return spans;
    if (touchesMarkers(tr)) return markerRanges(tr.newDoc.toString()).flat();
    return spans.length ? spans.map((p) => tr.changes.mapPos(p)) : spans;
  },
});

// Edits inside a marker are dropped; a deletion spanning one keeps the marker.
const protect = EditorState.changeFilter.of((tr) => {
  const spans = tr.startState.field(markerSpans, false) ?? markerRanges(tr.startState.doc.toString()).flat();
  return spans.length ? [...spans] : true;
});

export const markers: Extension = [markerSpans, decorations, protect];

// For the tests: the markers as the editor's state holds them.
export function heldMarkers(state: EditorState): [number, number][] {
  const spans = state.field(markerSpans);
  const out: [number, number][] = [];
  for (let i = 0; i < spans.length; i += 2) out.push([spans[i]!, spans[i + 1]!]);
  return out;
}
