// The store's inline markers (<!--align:…-->, <!--wl:…-->, <!--c:…-->, and the closing
// <!--/c:…--> of a comment anchor): shown small and faded, skipped by the caret as one unit,
// and protected so that no edit breaks one apart.
import { EditorState, RangeSetBuilder, type Extension } from "@codemirror/state";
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
      if (u.docChanged || u.viewportChanged) this.decorations = build(u.view);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.decorations ?? Decoration.none),
  },
);

// Edits inside a marker are dropped; a deletion spanning one keeps the marker.
const protect = EditorState.changeFilter.of((tr) => {
  const ranges: number[] = [];
  for (const [a, z] of markerRanges(tr.startState.doc.toString())) ranges.push(a, z);
  return ranges.length ? ranges : true;
});

export const markers: Extension = [decorations, protect];
