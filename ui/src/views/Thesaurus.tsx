// The thesaurus panel: the selection or the word at the cursor (Ctrl+Shift+Y or the button), or
// a word typed; its senses with their synonyms and antonyms, a click putting one in place of the
// word; the offer to install the lemmatiser when it could have found the word's dictionary form.
import type { EditorView } from "@codemirror/view";
import { useEffect } from "preact/hooks";
import { locale, t } from "../i18n";
import { current } from "../stores/editor";
import { projectMeta } from "../stores/projectMeta";
import { installPack, isBusy, statusOf } from "../stores/languageTools";
import {
  hasEntries,
  lookUp,
  lookupText,
  matchCase,
  replacementRange,
  selectionTarget,
  thesaurusBusy,
  thesaurusFailure,
  thesaurusLang,
  thesaurusOpen,
  thesaurusReply,
  thesaurusTarget,
  thesaurusWord,
  wordAt,
} from "../stores/thesaurus";
import "./language-tools.css";

function editorView(): EditorView | null {
  const host = document.querySelector(".editor-host") as (HTMLElement & { editorView?: EditorView }) | null;
  return host?.editorView ?? null;
}

// The document's language when it names English or Spanish, else the project's, else the
// interface's.
export function packLang(docLanguage: string | null | undefined, uiLocale: string, projectLanguage?: string | null): string {
  for (const l of [docLanguage, projectLanguage]) {
    const code = (l ?? "").slice(0, 2).toLowerCase();
    if (code === "en" || code === "es") return code;
  }
  return uiLocale;
}

function lang(): string {
  return packLang(current.peek()?.queue.meta.language, locale.peek(), projectMeta.peek()?.default_language);
}

// The document and its text when the word was looked up: a synonym goes where that word now
// stands in the same document, or nowhere.
let lookedIn: { ulid: string; text: string } | null = null;

// Opens the panel on the selection, or on the word at the cursor.
export function lookUpAtCursor(): void {
  thesaurusOpen.value = true;
  const v = editorView();
  if (!v || !current.peek()) return void lookUp(thesaurusWord.peek(), lang());
  const sel = v.state.selection.main;
  const doc = v.state.doc.toString();
  lookedIn = { ulid: current.peek()!.ulid, text: doc };
  if (!sel.empty) {
    const s = selectionTarget(doc, sel.from, sel.to);
    if (s) return void lookUp(s.word, lang(), { from: s.from, to: s.to });
  }
  const w = sel.empty ? wordAt(doc, sel.head) : null;
  if (w) void lookUp(w.word, lang(), { from: w.from, to: w.to });
  else void lookUp(thesaurusWord.peek(), lang());
}

function replaceWith(word: string): void {
  const v = editorView();
  const target = thesaurusTarget.peek();
  const session = current.peek();
  if (!v || !target || !lookedIn || !session || session.ulid !== lookedIn.ulid) return;
  const now = v.state.doc.toString();
  // Only while the word looked up still stands there, however the text around it changed.
  const at = replacementRange(lookedIn.text, now, target, thesaurusWord.peek());
  if (!at) return;
  const insert = matchCase(lookupText(now.slice(at.from, at.to)), word);
  v.dispatch({ changes: { from: at.from, to: at.to, insert }, selection: { anchor: at.from, head: at.from + insert.length } });
  lookedIn = { ulid: session.ulid, text: v.state.doc.toString() };
  thesaurusTarget.value = { from: at.from, to: at.from + insert.length };
  thesaurusWord.value = insert;
  v.focus();
}

// Closing takes the focus, when it was in the panel, back to the text (else the opener), never
// to the page's body.
function closePanel(): void {
  const inside = document.getElementById("thesaurus")?.contains(document.activeElement) ?? false;
  thesaurusOpen.value = false;
  if (!inside) return;
  const v = editorView();
  if (v && current.peek()) v.focus();
  else document.getElementById("open-thesaurus")?.focus();
}

// Escape closes the panel from the panel or the text it serves; pressed in a dialog, the find
// bar or the settings it closes that alone.
function escapeIsOurs(): boolean {
  const at = document.activeElement;
  return !at || at === document.body || at.closest("#thesaurus, .cm-editor") !== null;
}

export function ThesaurusButton() {
  return (
    <button id="open-thesaurus" title={t("thesaurus.shortcut")} onMouseDown={(e) => e.preventDefault()} onClick={lookUpAtCursor}>
      {t("thesaurus.open")}
    </button>
  );
}

function Words({ words, cls }: { words: string[]; cls: string }) {
  return (
    <div class={`thesaurus-words ${cls}`}>
      {words.map((w) => (
        <button key={w} onMouseDown={(e) => e.preventDefault()} onClick={() => replaceWith(w)} disabled={!thesaurusTarget.value}>{w}</button>
      ))}
    </div>
  );
}

export function ThesaurusPanel() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.shiftKey && !e.altKey && e.key.toLowerCase() === "y") {
        e.preventDefault();
        lookUpAtCursor();
      } else if (e.key === "Escape" && thesaurusOpen.peek() && escapeIsOurs()) {
        closePanel();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  if (!thesaurusOpen.value) return null;
  const reply = thesaurusReply.value;
  const l = thesaurusLang.value;
  const thesaurus = statusOf("thesaurus", l);
  const lemmatiser = statusOf("lemmatization", l);
  return (
    <aside class="thesaurus-panel" id="thesaurus" aria-labelledby="thesaurus-title">
      <h2 id="thesaurus-title">{t("thesaurus.title")}</h2>
      <form onSubmit={(e) => (e.preventDefault(), void lookUp(thesaurusWord.value, l))}>
        <input id="thesaurus-word" value={thesaurusWord.value} aria-label={t("thesaurus.word")} onInput={(e) => (thesaurusWord.value = e.currentTarget.value)} />
        <button type="submit" id="thesaurus-look-up">{t("thesaurus.lookUp")}</button>
      </form>
      {thesaurus && thesaurus.kind !== "ready" && (
        <p class="thesaurus-missing">
          {t("thesaurus.notReady", { lang: t(l === "es" ? "languageTools.lang.es" : "languageTools.lang.en") })}{" "}
          {!isBusy(thesaurus) && <button id="thesaurus-install" onClick={() => void installPack("thesaurus", l)}>{t("languageTools.install")}</button>}
        </p>
      )}
      {thesaurusFailure.value && <p class="error" role="alert">{thesaurusFailure.value}</p>}
      {thesaurusBusy.value && <p class="faint">{t("thesaurus.looking")}</p>}
      {reply && reply.lemma && <p class="thesaurus-lemma">{t("thesaurus.fromLemma", { lemma: reply.lemma })}</p>}
      {reply && !thesaurusBusy.value && !hasEntries(reply) && <p class="empty" id="thesaurus-none">{t("thesaurus.none", { word: reply.word })}</p>}
      {reply && reply.lemma_hint_available && (
        <p class="thesaurus-hint" id="thesaurus-lemma-hint">
          {t("thesaurus.lemmaHint")}{" "}
          {!isBusy(lemmatiser) && <button id="thesaurus-install-lemmatiser" onClick={() => void installPack("lemmatization", l)}>{t("thesaurus.installLemmatiser")}</button>}
        </p>
      )}
      {reply?.senses.map((s, i) => (s.synonyms.length || s.antonyms.length ? (
        <section class="thesaurus-sense" key={i}>
          {(s.pos || s.definition) && (
            <div>
              {s.pos && <span class="thesaurus-pos">{s.pos}</span>} {s.definition}
            </div>
          )}
          {s.synonyms.length > 0 && <Words words={s.synonyms} cls="thesaurus-synonyms" />}
          {s.antonyms.length > 0 && (
            <>
              <div class="faint">{t("thesaurus.antonyms")}</div>
              <Words words={s.antonyms} cls="thesaurus-antonyms" />
            </>
          )}
        </section>
      ) : null))}
      <button id="thesaurus-close" onClick={closePanel}>{t("thesaurus.close")}</button>
    </aside>
  );
}
