import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown } from "@codemirror/lang-markdown";
import { HighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { Annotation, EditorState } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { tags } from "@lezer/highlight";
import { useEffect, useRef } from "preact/hooks";
import { locale, t } from "../i18n";
import { grammarLanguage } from "../lib/grammar";
import { markers } from "../lib/markers";
import { spelling } from "../lib/spelling";
import { commentMarks } from "../lib/comment-marks";
import { formatKeymap } from "../lib/format";
import { current, loading, replaced, setViewSink, type Session } from "../stores/editor";
import { grammarMarks } from "./GrammarMarks";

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

export function Editor() {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const session = current.value;
  replaced.value; // re-render when the store's text replaces the editor's

  useEffect(() => {
    if (!host.current) return;
    const v = new EditorView({
      parent: host.current,
      state: EditorState.create({ doc: "" }),
    });
    view.current = v;
    // For the end-to-end tests, which drive the editor from outside.
    (host.current as HTMLDivElement & { editorView?: EditorView }).editorView = v;
    setViewSink((s: Session) => {
      const doc = v.state.doc;
      if (doc.toString() === s.queue.body) return;
      const head = Math.min(v.state.selection.main.head, s.queue.body.length);
      v.dispatch({ changes: { from: 0, to: doc.length, insert: s.queue.body }, selection: { anchor: head }, annotations: fromStore.of(true) });
    });
    return () => {
      setViewSink(null);
      v.destroy();
    };
  }, []);

  useEffect(() => {
    const v = view.current;
    if (!v) return;
    const s = current.peek();
    v.setState(
      EditorState.create({
        doc: s ? s.queue.body : "",
        extensions: [
          history(),
          keymap.of([...formatKeymap, ...defaultKeymap, ...historyKeymap]),
          markdown(),
          syntaxHighlighting(prose),
          EditorView.lineWrapping,
          markers,
          grammarMarks(() => grammarLanguage(s?.queue.meta.language, locale.peek())),
          spelling({ lang: () => s?.queue.meta.language || locale.peek(), labels: () => ({ add: t("spelling.add"), ignore: t("spelling.ignore"), none: t("spelling.none") }) }),
          commentMarks,
          EditorView.contentAttributes.of({ "aria-label": s?.queue.meta.title ?? "", spellcheck: "false" }),
          EditorState.readOnly.of(!s),
          EditorView.updateListener.of((u) => {
            // The session this state was made for, never whichever is current by then.
            if (u.docChanged && s && !u.transactions.some((tr) => tr.annotation(fromStore))) s.queue.edit(u.state.doc.toString());
          }),
        ],
      }),
    );
  }, [session, replaced.value]);

  return (
    <section class="editor" id="editor" data-ulid={session?.ulid ?? ""}>
      {!session && <p class="empty editor-empty">{loading.value ? t("editor.loading") : t("editor.none")}</p>}
      <div class="editor-host" ref={host} style={{ display: session ? "block" : "none" }} />
    </section>
  );
}
