// Spelling in the editor: the visible paragraphs are checked off the keystroke path (after a
// pause in typing, each paragraph text asked once), misspelt words are underlined, and a context
// menu (a right click, or the context-menu key or Shift+F10 on the word) offers the suggestions,
// "Add to project dictionary" and "Ignore". The native check answers
// positions in code points of the NFC text; they are mapped back to the editor's UTF-16 offsets.
import { Prec, StateEffect, StateField, type ChangeSet, type EditorState, type Extension, type Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, keymap, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { call } from "../ipc";
import "../views/spelling.css";

export interface Misspelling {
  start: number;
  end: number;
  word: string;
}

// The NFC text of `text` and, for each of its code points, the UTF-16 range of `text` it came
// from: a base character with the marks after it is normalised as one cluster.
export function nfcMap(text: string): { nfc: string; from: number[]; to: number[] } {
  const from: number[] = [];
  const to: number[] = [];
  let nfc = "";
  const clusters = text.match(/[^\p{M}][\p{M}]*|[\p{M}]+/gsu) ?? [];
  let at = 0;
  for (const cluster of clusters) {
    const composed = cluster.normalize("NFC");
    for (const _ of composed) {
      from.push(at);
      to.push(at + cluster.length);
    }
    nfc += composed;
    at += cluster.length;
  }
  return { nfc, from, to };
}

// A misspelling's code-point range in the NFC text as a UTF-16 range of the original text.
export function toEditorRange(map: { from: number[]; to: number[] }, m: Misspelling): [number, number] | null {
  if (m.start >= m.end || m.end > map.from.length) return null;
  return [map.from[m.start]!, map.to[m.end - 1]!];
}

// The language a document is checked in: its own, else the project's, else the interface's. A
// new document names none, so a Spanish novel must not be checked in the interface's English.
export function checkLanguage(document: string | null | undefined, project: string | null | undefined, ui: string): string {
  for (const code of [document, project]) if (code?.trim()) return code.trim();
  return ui;
}

export interface SpellingOptions {
  lang: () => string; // the document's language, else the project's or the interface's
  labels: () => { add: string; ignore: string; none: string };
  delayMs?: number;
  // A word the project's list refused (no project open, the list not written) is shown here.
  failed?: (e: unknown, word: string) => void;
}

const setMisspelt = StateEffect.define<DecorationSet>();
// Inclusive at the end: letters typed on at the end of an underlined word land inside its mark,
// as the browser puts them. Cutting the mark at each keystroke made the editor rebuild the
// word's element on every key, a slow path (about 5 ms a key in a long document).
export const underline = Decoration.mark({ class: "cm-velmora-misspelt", inclusiveEnd: true });

// The marks after an edit: mapped along it, and cut back where a space or a punctuation mark was
// typed inside or at the end of one (the word ended there), until the next check.
export function markAfterTyping(marks: DecorationSet, changes: ChangeSet): DecorationSet {
  marks = marks.map(changes);
  changes.iterChanges((_fromA, _toA, from, to, inserted) => {
    if (to === from || !/[^\p{L}\p{M}\p{N}'’]/u.test(inserted.toString())) return;
    const cut: Range<Decoration>[] = [];
    marks.between(from, to, (a) => {
      if (a < from) cut.push(underline.range(a, from));
    });
    marks = marks.update({ filterFrom: from, filterTo: to, filter: (a, z) => z <= from || a >= to, add: cut, sort: true });
  });
  return marks;
}

const misspelt = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(value, tr) {
    if (tr.docChanged) value = markAfterTyping(value, tr.changes);
    for (const e of tr.effects) if (e.is(setMisspelt)) value = e.value;
    return value;
  },
  provide: (f) => EditorView.decorations.from(f),
});

// Per language: paragraph text → its misspellings (UTF-16 offsets within the paragraph).
const cache = new Map<string, Map<string, [number, number, string][]>>();
const ignored = new Set<string>();

export function forgetChecks(): void {
  cache.clear();
}

async function checkParagraph(text: string, lang: string): Promise<[number, number, string][]> {
  let byText = cache.get(lang);
  if (!byText) cache.set(lang, (byText = new Map()));
  const known = byText.get(text);
  if (known) return known;
  const map = nfcMap(text);
  const found = (await call("check_text", { text: map.nfc, lang, thesaurusCrosscheck: null })) as Misspelling[];
  const ranges: [number, number, string][] = [];
  for (const m of found) {
    const r = toEditorRange(map, m);
    if (r) ranges.push([r[0], r[1], m.word]);
  }
  if (byText.size > 2000) byText.clear();
  byText.set(text, ranges);
  return ranges;
}

function spellPlugin(options: SpellingOptions) {
  return ViewPlugin.fromClass(
    class {
      timer: ReturnType<typeof setTimeout> | null = null;
      generation = 0;
      constructor(readonly view: EditorView) {
        this.schedule();
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.viewportChanged) this.schedule();
      }
      schedule() {
        if (this.timer) clearTimeout(this.timer);
        this.timer = setTimeout(() => void this.run(), options.delayMs ?? 400);
      }
      async run() {
        const generation = ++this.generation;
        const view = this.view;
        const doc = view.state.doc;
        const lang = options.lang();
        const marks: { from: number; to: number }[] = [];
        const seen = new Set<number>();
        try {
          for (const { from, to } of view.visibleRanges) {
            for (let pos = from; pos <= to; ) {
              const line = doc.lineAt(pos);
              if (!seen.has(line.number) && line.length > 0) {
                seen.add(line.number);
                for (const [a, z, word] of await checkParagraph(line.text, lang)) {
                  if (!ignored.has(word)) marks.push({ from: line.from + a, to: line.from + z });
                }
              }
              pos = line.to + 1;
            }
          }
        } catch {
          return; // no dictionary for the language: nothing is underlined
        }
        if (generation !== this.generation || view.state.doc !== doc) return;
        marks.sort((x, y) => x.from - y.from);
        view.dispatch({ effects: setMisspelt.of(Decoration.set(marks.map((m) => underline.range(m.from, m.to)))) });
      }
      destroy() {
        if (this.timer) clearTimeout(this.timer);
      }
    },
  );
}

function closeMenu(): void {
  document.querySelector(".velmora-spelling-menu")?.remove();
}

// The keys of a popup menu opened on a mark: arrows (and Tab) move among its items, Home and End
// go to the ends, Escape closes it and gives the focus back to the text, the caret where it was.
// The focus leaving for elsewhere closes it too.
export function menuKeys(box: HTMLElement, view: EditorView, close: () => void): void {
  box.tabIndex = -1;
  box.addEventListener("keydown", (e) => {
    const items = [...box.querySelectorAll<HTMLElement>("[role=menuitem]")];
    const at = items.indexOf(document.activeElement as HTMLElement);
    let to = -1;
    const tab = e.key === "Tab" || e.code === "Tab"; // WebKitGTK names Shift+Tab "Unidentified"
    if (e.key === "ArrowDown" || (tab && !e.shiftKey)) to = at < 0 ? 0 : (at + 1) % items.length;
    else if (e.key === "ArrowUp" || (tab && e.shiftKey)) to = at < 0 ? items.length - 1 : (at + items.length - 1) % items.length;
    else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = items.length - 1;
    else if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      close();
      view.focus();
      return;
    } else return;
    e.preventDefault();
    e.stopPropagation();
    items[to]?.focus();
  });
  box.addEventListener("focusout", (e) => {
    const next = e.relatedTarget as Node | null;
    if (next && !box.contains(next)) close();
  });
}

// The range of the mark in `marks` the caret is on (or that holds the whole selection), or null.
export function markAtSelection(state: EditorState, marks: DecorationSet): [number, number] | null {
  const { from, to } = state.selection.main;
  let hit: [number, number] | null = null;
  marks.between(from, to, (a, z) => {
    if (a <= from && z >= to) {
      hit = [a, z];
      return false;
    }
  });
  return hit;
}

// Under the word's line, so that the word stays in sight, at the word's left; above the line
// when there is no room below; always inside the window. The pointer's place without the word's.
export function place(view: EditorView, box: HTMLElement, from: number, x: number, y: number): void {
  const word = view.coordsAtPos(from);
  const size = box.getBoundingClientRect();
  let left = word ? word.left : x;
  let top = word ? word.bottom + 2 : y;
  if (top + size.height > window.innerHeight && word) top = word.top - 2 - size.height;
  left = Math.max(0, Math.min(left, window.innerWidth - size.width));
  top = Math.max(0, Math.min(top, window.innerHeight - size.height));
  box.style.left = `${left}px`;
  box.style.top = `${top}px`;
}

function menu(view: EditorView, options: InternalOptions, from: number, to: number, x: number, y: number, byKeyboard = false): void {
  closeMenu();
  const word = view.state.sliceDoc(from, to);
  const labels = options.labels();
  const box = document.createElement("div");
  box.className = "velmora-spelling-menu";
  box.setAttribute("role", "menu");
  const item = (label: string, act: () => void, cls = "") => {
    const b = document.createElement("button");
    b.type = "button";
    b.setAttribute("role", "menuitem");
    b.className = cls;
    b.textContent = label;
    b.tabIndex = -1;
    b.addEventListener("click", () => {
      closeMenu();
      view.focus();
      act();
    });
    box.append(b);
  };
  const recheck = () => {
    forgetChecks();
    view.plugin(options.plugin!)?.schedule();
  };
  const lang = options.lang();
  void call("suggest", { word: word.normalize("NFC"), lang })
    .then((list) => {
      const suggestions = (list as string[]).slice(0, 8);
      const first = box.firstChild;
      if (suggestions.length === 0) {
        const none = document.createElement("div");
        none.className = "velmora-spelling-none";
        none.textContent = labels.none;
        box.insertBefore(none, first);
      }
      for (const s of suggestions) {
        const b = document.createElement("button");
        b.type = "button";
        b.setAttribute("role", "menuitem");
        b.className = "velmora-spelling-suggestion";
        b.tabIndex = -1;
        b.textContent = s;
        b.addEventListener("click", () => {
          closeMenu();
          view.focus();
          view.dispatch({ changes: { from, to, insert: s } });
        });
        box.insertBefore(b, first);
      }
      if (box.isConnected) place(view, box, from, x, y); // taller now
    })
    .catch(() => {})
    .finally(() => {
      // Opened by the keyboard: the first item once the suggestions are in, unless the writer
      // has moved meanwhile.
      if (byKeyboard && box.isConnected && document.activeElement === box) box.querySelector<HTMLElement>("[role=menuitem]")?.focus();
    });
  item(labels.add, () => void call("add_to_dictionary", { word: word.normalize("NFC") }).then(recheck, (e) => options.failed?.(e, word)), "velmora-spelling-add");
  item(labels.ignore, () => {
    ignored.add(word.normalize("NFC"));
    recheck();
  }, "velmora-spelling-ignore");
  menuKeys(box, view, closeMenu);
  document.body.append(box);
  place(view, box, from, x, y);
  if (byKeyboard) box.focus();
  const away = (e: Event) => {
    if (!box.contains(e.target as Node)) {
      closeMenu();
      document.removeEventListener("mousedown", away, true);
    }
  };
  document.addEventListener("mousedown", away, true);
}

type InternalOptions = SpellingOptions & { plugin?: ReturnType<typeof spellPlugin> };

export function spelling(options: SpellingOptions): Extension {
  const internal: InternalOptions = { ...options };
  internal.plugin = spellPlugin(internal);
  // The context-menu key and Shift+F10 on a misspelt word open the menu a right click opens.
  // Ahead of the other marks' keys: a word both misspelt and under another mark gets this menu.
  const byKeyboard = (view: EditorView) => {
    const hit = markAtSelection(view.state, view.state.field(misspelt));
    if (!hit) return false;
    const at = view.coordsAtPos(hit[0]);
    menu(view, internal, hit[0], hit[1], at?.left ?? 0, at?.bottom ?? 0, true);
    return true;
  };
  return [
    misspelt,
    internal.plugin,
    Prec.high(keymap.of([{ key: "ContextMenu", run: byKeyboard }, { key: "Shift-F10", run: byKeyboard }])),
    EditorView.domEventHandlers({
      contextmenu(event, view) {
        const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
        if (pos == null) return false;
        let hit: [number, number] | null = null;
        view.state.field(misspelt).between(pos, pos, (a, z) => {
          hit = [a, z];
          return false;
        });
        if (!hit) return false;
        event.preventDefault();
        menu(view, internal, hit[0], hit[1], event.clientX, event.clientY);
        return true;
      },
    }),
  ];
}
