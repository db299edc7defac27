import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { Annotation, Compartment, EditorState, Text, type Extension } from "@codemirror/state";
import { EditorView, keymap, tooltips } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import type { WritingMode } from "../commands";
import { locale, t } from "../i18n";
import { grammarLanguage } from "../lib/grammar";
import { markers } from "../lib/markers";
import { checkLanguage, spelling } from "../lib/spelling";
import { commentMarks } from "../lib/comment-marks";
import { formatKeymap } from "../lib/format";
import { clampScale, fontStack, preset } from "../lib/typography";
import { focusMode, reloadChange, typewriter } from "../lib/writing";
import { current, loading, replaced, setViewSink, typed, type Session } from "../stores/editor";
import { showError } from "../stores/errors";
import { toFailure } from "../ipc";
import { projectMeta, writingMode } from "../stores/projectMeta";
import { grammarMarks } from "./GrammarMarks";
import { imagePreviews } from "./ImagePreviews";
import { styleHighlights } from "./StyleHighlights";

// A text the store already holds (a reload, a conflict choice): not an edit of the writer.
const fromStore = Annotation.define<boolean>();

const prose = HighlightStyle.define([
  { tag: tags.heading1, fontSize: "1.6em", fontWeight: "600" },
  { tag: tags.heading2, fontSize: "1.35em", fontWeight: "600" },
  { tag: tags.heading3, fontSize: "1.15em", fontWeight: "600" },
  { tag: tags.emphasis, fontStyle: "italic" },
  { tag: tags.strong, fontWeight: "700" },
  { tag: tags.quote, fontStyle: "italic", color: "var(--muted)" },
  { tag: tags.processingInstruction, color: "var(--faint)" },
  { tag: tags.meta, color: "var(--faint)" },
  { tag: tags.monospace, fontFamily: "var(--mono)" },
]);

// What every document's state holds alike, made once: a Markdown language made anew configures
// its parser again, and every click on a document would pay for it.
let shared: Extension | null = null;
function sharedExtensions(): Extension {
  return (shared ??= [
    history(),
    keymap.of([...formatKeymap, ...defaultKeymap, ...historyKeymap]),
    markdown(),
    syntaxHighlighting(prose),
    EditorView.lineWrapping,
    // The editor's box is contained (style.css), which would hold fixed tooltips inside it.
    tooltips({ parent: document.body }),
    markers,
  ]);
}

// The measure `name` from its "… start" mark, the mark let go (a long session shows many documents).
function measureSince(name: string): void {
  performance.measure(name, `${name} start`);
  performance.clearMarks(`${name} start`);
}

// The writing modes live in compartments: switching one never rebuilds the editor's state.
const focusSlot = new Compartment();
const typewriterSlot = new Compartment();

// The writer learns which word stayed out of the list, and why.
function addFailed(e: unknown, word: string): void {
  showError(t("spelling.addFailed", { word, reason: toFailure(e).message }));
}

function focusOf(m: WritingMode): Extension {
  if (!m.focus) return [];
  return focusMode(m.focus_unit === "paragraph" ? "paragraph" : "sentence");
}

function typewriterOf(m: WritingMode): Extension {
  return m.typewriter ? typewriter : [];
}

export function Editor() {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const shownUlid = useRef<string | null>(null);
  const session = current.value;
  replaced.value; // re-render when the store's text replaces the editor's
  const mode = writingMode.value;
  const meta = projectMeta.value;

  // Layout effects, so the document shown and its editable state arrive in the same task: a key
  // typed the moment the document appears never lands in the empty read-only state it replaces.
  useLayoutEffect(() => {
    if (!host.current) return;
    const v = new EditorView({
      parent: host.current,
      state: EditorState.create({ doc: "" }),
    });
    view.current = v;
    // For the end-to-end tests, which drive the editor from outside.
    (host.current as HTMLDivElement & { editorView?: EditorView }).editorView = v;
    setViewSink((s: Session) => {
      // Only the stretch that changed is replaced, so the caret and the selection keep to their
      // words. Past the markers' guard: the store's markers come with its text.
      const change = reloadChange(v.state.doc.toString(), s.queue.body);
      if (change.from === change.to && change.insert === "") return;
      v.dispatch({ changes: change, annotations: fromStore.of(true), filter: false });
    });
    return () => {
      setViewSink(null);
      v.destroy();
    };
  }, []);

  useLayoutEffect(() => {
    const v = view.current;
    if (!v) return;
    const s = current.peek();
    const m = writingMode.peek();
    // Where a document's showing spends its time, as User Timing measures ("show: …") the
    // interface benchmark reads.
    performance.mark("show: editor state start");
    const state = EditorState.create({
      // The editor's own document when the session holds one (shown before): neither made into a
      // string nor split into lines again.
      doc: s ? (s.queue.held instanceof Text ? s.queue.held : s.queue.body) : "",
      extensions: [
        sharedExtensions(),
        focusSlot.of(focusOf(m)),
        typewriterSlot.of(typewriterOf(m)),
        grammarMarks(() => grammarLanguage(checkLanguage(s?.queue.meta.language, projectMeta.peek()?.default_language, locale.peek()), locale.peek())),
        spelling({ lang: () => checkLanguage(s?.queue.meta.language, projectMeta.peek()?.default_language, locale.peek()), labels: () => ({ add: t("spelling.add"), ignore: t("spelling.ignore"), none: t("spelling.none") }), failed: addFailed }),
        commentMarks,
        styleHighlights(() => s?.queue.meta.language),
        imagePreviews,
        EditorView.contentAttributes.of({ "aria-label": s?.queue.meta.title ?? "", spellcheck: "false" }),
        EditorState.readOnly.of(!s),
        EditorView.updateListener.of((u) => {
          // The session this state was made for, never whichever is current by then. The queue
          // takes the document itself: its text is made only when it is saved or counted.
          if (u.docChanged && s && !u.transactions.some((tr) => tr.annotation(fromStore))) {
            s.queue.edit(u.state.doc);
            typed();
          }
        }),
      ],
    });
    measureSince("show: editor state");
    performance.mark("show: editor view start");
    v.setState(state);
    measureSince("show: editor view");
    // Another document just opened takes the caret; a reload of the one shown, or its reopening
    // after a rename or move, leaves focus where it is.
    performance.mark("show: focus start");
    if (s && shownUlid.current !== s.ulid) v.focus();
    if (s) shownUlid.current = s.ulid;
    measureSince("show: focus");
  }, [session, replaced.value]);

  useEffect(() => {
    view.current?.dispatch({
      effects: [focusSlot.reconfigure(focusOf(mode)), typewriterSlot.reconfigure(typewriterOf(mode))],
    });
  }, [mode.focus, mode.focus_unit, mode.typewriter]);

  const style = {
    "--writing-font": fontStack(meta?.font),
    "--writing-scale": String(clampScale(meta?.typography.font_scale)),
    "--df-width": `${mode.df_content_width}px`,
  };
  return (
    <section
      class="editor"
      id="editor"
      data-ulid={session?.ulid ?? ""}
      data-preset={preset(meta?.typography.preset_id)}
      data-focus={mode.focus ? (mode.focus_unit === "paragraph" ? "paragraph" : "sentence") : "off"}
      data-typewriter={mode.typewriter ? "on" : "off"}
      style={style}
    >
      {!session && <p class="empty editor-empty">{loading.value ? t("editor.loading") : t("editor.none")}</p>}
      <div class="editor-host" ref={host} style={{ display: session ? "block" : "none" }} />
    </section>
  );
}
