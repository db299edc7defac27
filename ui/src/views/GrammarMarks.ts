// Grammar marks in the editor: the text is checked a moment after the writer stops typing, each
// issue is underlined (a second style beside the spelling one) and its hover offers the
// suggestion to apply; the context-menu key or Shift+F10 on a mark offers it from the keyboard.
// An issue without a suggestion (a style hint) offers nothing, its hover only says so: the
// writer's words are never deleted on a guess. A check that fails, or a service that is not
// running, shows nothing.
import { StateEffect, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, hoverTooltip, keymap, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { t } from "../i18n";
import { checkGrammar, grammarRanges, type GrammarRange } from "../lib/grammar";
import { markAtSelection, menuKeys, place } from "../lib/spelling";
import "./grammar.css";

// The suggestion each grammar mark offers, kept beside the mark for the hover tip.
const suggestions = new WeakMap<Decoration, string | null>();
function withSuggestion(mark: Decoration, suggestion: string | null): Decoration {
  suggestions.set(mark, suggestion);
  return mark;
}

const setMarks = StateEffect.define<GrammarRange[]>();

const marks = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setMarks)) {
        deco = Decoration.set(
          e.value.map((r) =>
            withSuggestion(Decoration.mark({ class: "cm-grammar", attributes: { "data-suggestion": r.suggestion ?? "" } }), r.suggestion).range(r.from, r.to),
          ),
          true,
        );
      }
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

const DELAY_MS = 700;

function checker(lang: () => string) {
  return ViewPlugin.fromClass(
    class {
      timer: ReturnType<typeof setTimeout> | undefined;
      constructor(readonly view: EditorView) {
        this.schedule();
      }
      update(u: ViewUpdate) {
        if (u.docChanged) this.schedule();
      }
      schedule() {
        clearTimeout(this.timer);
        this.timer = setTimeout(() => void this.check(), DELAY_MS);
      }
      async check() {
        const doc = this.view.state.doc;
        try {
          const { text, issues } = await checkGrammar(() => doc.toString(), lang());
          // Only for the text that was sent (the same document, unchanged since): later typing
          // schedules its own check.
          if (this.view.state.doc === doc) this.view.dispatch({ effects: setMarks.of(grammarRanges(text, issues)) });
        } catch {
          // The grammar aid is optional: a failed check leaves the text unmarked.
        }
      }
      destroy() {
        clearTimeout(this.timer);
      }
    },
  );
}

const suggestionTip = hoverTooltip((view, pos) => {
  let found: { from: number; to: number; suggestion: string | null } | null = null;
  view.state.field(marks).between(pos, pos, (from, to, value) => {
    found = { from, to, suggestion: suggestions.get(value) ?? null };
    return false;
  });
  if (!found) return null;
  const { from, to, suggestion } = found;
  return {
    pos: from,
    end: to,
    create() {
      const dom = document.createElement("div");
      dom.className = "cm-grammar-tip";
      if (!suggestion) {
        dom.textContent = t("grammar.noSuggestion");
        return { dom };
      }
      const button = document.createElement("button");
      button.type = "button";
      button.className = "grammar-apply";
      button.textContent = t("grammar.apply", { suggestion });
      button.onclick = () => view.dispatch({ changes: { from, to, insert: suggestion } });
      dom.appendChild(button);
      return { dom };
    },
  };
});

function closeKeyMenu(): void {
  document.querySelector(".cm-grammar-menu")?.remove();
}

// The mark's suggestion as a small menu at the mark, its one item focused: Enter applies it,
// Escape leaves it; either way the focus is back in the text.
function keyboardMenu(view: EditorView): boolean {
  const hit = markAtSelection(view.state, view.state.field(marks));
  if (!hit) return false;
  const [from, to] = hit;
  let found: string | null = null;
  view.state.field(marks).between(from, to, (a, z, value) => {
    if (a === from && z === to) {
      found = suggestions.get(value) ?? null;
      return false;
    }
  });
  const suggestion = found as string | null;
  if (!suggestion) return false;
  closeKeyMenu();
  const box = document.createElement("div");
  box.className = "cm-grammar-tip cm-grammar-menu";
  box.setAttribute("role", "menu");
  const button = document.createElement("button");
  button.type = "button";
  button.tabIndex = -1;
  button.setAttribute("role", "menuitem");
  button.className = "grammar-apply";
  button.textContent = t("grammar.apply", { suggestion });
  button.onclick = () => {
    closeKeyMenu();
    view.focus();
    view.dispatch({ changes: { from, to, insert: suggestion } });
  };
  box.appendChild(button);
  menuKeys(box, view, closeKeyMenu);
  document.body.appendChild(box);
  const at = view.coordsAtPos(from);
  place(view, box, from, at?.left ?? 0, at?.bottom ?? 0);
  button.focus();
  const away = (e: Event) => {
    if (!box.contains(e.target as Node)) {
      closeKeyMenu();
      document.removeEventListener("mousedown", away, true);
    }
  };
  document.addEventListener("mousedown", away, true);
  return true;
}

const theme = EditorView.baseTheme({
  ".cm-grammar": { textDecoration: "underline wavy var(--grammar, #2f7ed8)", textUnderlineOffset: "3px" },
  ".cm-grammar-tip": { padding: "4px" },
});

// `lang`: the language code to check in, asked at each check.
export function grammarMarks(lang: () => string): Extension {
  return [marks, checker(lang), suggestionTip, keymap.of([{ key: "ContextMenu", run: keyboardMenu }, { key: "Shift-F10", run: keyboardMenu }]), theme];
}
