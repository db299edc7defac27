// The writing modes inside the editor: focus (everything but the current sentence or
// paragraph faded) and typewriter scrolling (the caret's line kept in the middle). Both only
// decorate or scroll; neither changes the text.
import { EditorState, RangeSetBuilder, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";

export type FocusUnit = "sentence" | "paragraph";

// The distraction-free widths, in pixels, that the project settings form accepts too.
export const WIDTH_MIN = 320;
export const WIDTH_MAX = 4000;

// A width typed by the writer, or null when it is none: empty, not a number, out of range.
export function contentWidth(text: string): number | null {
  const t = text.trim();
  const v = Math.round(Number(t));
  return t !== "" && Number.isFinite(v) && v >= WIDTH_MIN && v <= WIDTH_MAX ? v : null;
}

// Ends of a sentence: terminal punctuation with any closing quotes or brackets after it, then
// white space. The store's markers (<!--…-->) never end one.
const SENTENCE_END = /[.!?…]+["'”’»)\]]*(?=\s)/g;

// The sentence of `line` (one paragraph of prose) holding offset `at`: [from, to) in the line,
// leading white space left out.
export function sentenceAt(line: string, at: number): [number, number] {
  let from = 0;
  for (const m of line.matchAll(SENTENCE_END)) {
    const end = m.index! + m[0].length;
    if (end >= at) {
      return [skipSpace(line, from), end];
    }
    from = end;
  }
  return [skipSpace(line, from), line.length];
}

function skipSpace(line: string, from: number): number {
  while (from < line.length && /\s/.test(line[from]!)) from++;
  return from;
}

// The paragraph around `pos`: the run of non-blank lines holding it.
export function paragraphAt(state: EditorState, pos: number): [number, number] {
  const doc = state.doc;
  let first = doc.lineAt(pos);
  let last = first;
  if (first.text.trim() === "") return [first.from, first.to];
  while (first.number > 1) {
    const prev = doc.line(first.number - 1);
    if (prev.text.trim() === "") break;
    first = prev;
  }
  while (last.number < doc.lines) {
    const next = doc.line(last.number + 1);
    if (next.text.trim() === "") break;
    last = next;
  }
  return [first.from, last.to];
}

export function focusRange(state: EditorState, unit: FocusUnit): [number, number] {
  const head = state.selection.main.head;
  if (unit === "paragraph") return paragraphAt(state, head);
  const line = state.doc.lineAt(head);
  const [a, z] = sentenceAt(line.text, head - line.from);
  return [line.from + a, line.from + z];
}

const faded = Decoration.mark({ class: "cm-unfocused" });

function fadeOutside(view: EditorView, unit: FocusUnit): DecorationSet {
  const [a, z] = focusRange(view.state, unit);
  const b = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    if (from < Math.min(a, to)) b.add(from, Math.min(a, to), faded);
    if (Math.max(z, from) < to) b.add(Math.max(z, from), to, faded);
  }
  return b.finish();
}

export function focusMode(unit: FocusUnit): Extension {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = fadeOutside(view, unit);
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.selectionSet || u.viewportChanged) this.decorations = fadeOutside(u.view, unit);
      }
    },
    { decorations: (v) => v.decorations },
  );
}

// Every transaction that moves the caret or changes the text also scrolls the caret's line
// to the middle of the view.
export const typewriter: Extension = [
  EditorState.transactionExtender.of((tr) =>
    tr.docChanged || tr.selection
      ? { effects: EditorView.scrollIntoView(tr.newSelection.main.head, { y: "center" }) }
      : null,
  ),
  EditorView.editorAttributes.of({ class: "cm-typewriter" }),
];

const isHigh = (u: number) => u >= 0xd800 && u <= 0xdbff;
const isLow = (u: number) => u >= 0xdc00 && u <= 0xdfff;

// The change that turns the editor's `doc` into a text reloaded from the file: only the stretch
// between their common start and common end, so that the caret, the selection and the scroll
// stay with the words around them. Line breaks are compared as the editor holds them (CR LF and
// CR as LF), and no end falls between the halves of a surrogate pair.
export function reloadChange(doc: string, text: string): { from: number; to: number; insert: string } {
  const next = text.replace(/\r\n?/g, "\n");
  const max = Math.min(doc.length, next.length);
  let start = 0;
  while (start < max && doc.charCodeAt(start) === next.charCodeAt(start)) start++;
  let end = 0;
  while (end < max - start && doc.charCodeAt(doc.length - 1 - end) === next.charCodeAt(next.length - 1 - end)) end++;
  if (start > 0 && isHigh(doc.charCodeAt(start - 1))) start--;
  if (end > 0 && isLow(doc.charCodeAt(doc.length - end))) end--;
  return { from: start, to: doc.length - end, insert: next.slice(start, next.length - end) };
}
