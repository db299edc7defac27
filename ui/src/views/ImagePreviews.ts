// The pictures a Markdown text links inside the project, drawn below their lines. The text is
// never touched: each picture is a block widget read through the shell's file-system plugin
// into a blob: URL (the page's policy allows no other source for a project's files).
import { StateField, type EditorState, type Extension, type Range, type Transaction } from "@codemirror/state";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { t } from "../i18n";
import { plugin } from "../ipc";
import { imageLinks, PictureCache } from "../lib/image-previews";
import { project } from "../stores/project";
import "./image-previews.css";

const pictures = new PictureCache({
  read: (path) => plugin<number[]>("fs|read_file", { path }),
  createUrl: (blob) => URL.createObjectURL(blob),
  revokeUrl: (url) => URL.revokeObjectURL(url),
});

// The boxes holding a picture, each let go once: the editor hands a box on to an equal widget
// without destroying it, so the hold belongs to the box, not to the widget that made it.
const holding = new WeakSet<HTMLElement>();

class Picture extends WidgetType {
  // `file` is absolute (cache key and read), `path` as the writer reads it.
  constructor(readonly file: string, readonly path: string) {
    super();
  }
  eq(other: Picture): boolean {
    return other.file === this.file;
  }
  toDOM(): HTMLElement {
    const box = document.createElement("div");
    box.className = "cm-image-preview";
    box.dataset.path = this.path;
    holding.add(box);
    void pictures.acquire(this.file).then((url) => {
      if (url) {
        const img = document.createElement("img");
        img.src = url;
        img.alt = "";
        img.addEventListener("load", () => box.dispatchEvent(new Event("cm-picture-sized", { bubbles: true })), { once: true });
        box.replaceChildren(img);
      } else {
        const note = document.createElement("p");
        note.className = "cm-image-missing";
        note.textContent = t("imagePreviews.notFound", { path: this.path });
        box.replaceChildren(note);
      }
    });
    return box;
  }
  destroy(dom: HTMLElement): void {
    if (holding.delete(dom)) pictures.release(this.file);
  }
  ignoreEvent(): boolean {
    return false;
  }
}

// The picture blocks of lines `first`..`last` (line numbers), in document order.
function blocksOf(state: EditorState, root: string, first: number, last: number): Range<Decoration>[] {
  const out: Range<Decoration>[] = [];
  const doc = state.doc;
  for (let n = first; n <= last; n++) {
    const line = doc.line(n);
    if (!line.text.includes("![")) continue;
    for (const link of imageLinks(line.text)) {
      const widget = new Picture(`${root.replace(/\/+$/, "")}/${link.path}`, link.path);
      out.push(Decoration.widget({ widget, block: true, side: 1 }).range(line.to));
    }
  }
  return out;
}

function build(state: EditorState): DecorationSet {
  const root = project.peek()?.root;
  if (!root) return Decoration.none;
  return Decoration.set(blocksOf(state, root, 1, state.doc.lines));
}

// An edit rescans only the lines it touched: a keystroke in a long document stays cheap.
function rescan(deco: DecorationSet, tr: Transaction): DecorationSet {
  const root = project.peek()?.root;
  if (!root) return Decoration.none;
  let next = deco.map(tr.changes);
  const doc = tr.state.doc;
  tr.changes.iterChangedRanges((_fromA, _toA, fromB, toB) => {
    const first = doc.lineAt(fromB);
    const last = doc.lineAt(toB);
    next = next.update({
      filterFrom: first.from,
      filterTo: last.to,
      filter: (from) => from < first.from || from > last.to,
      add: blocksOf(tr.state, root, first.number, last.number),
    });
  });
  return next;
}

// Block widgets change the layout, so they come from a state field rather than a view plugin.
const field = StateField.define<DecorationSet>({
  create: build,
  update: (deco, tr) => (tr.docChanged ? rescan(deco, tr) : deco),
  provide: (f) => EditorView.decorations.from(f),
});

// A picture's height is known only once it loads: the editor measures again then.
const remeasure = EditorView.domEventHandlers({
  "cm-picture-sized": (_e, view) => view.requestMeasure(),
});

export const imagePreviews: Extension = [field, remeasure];
