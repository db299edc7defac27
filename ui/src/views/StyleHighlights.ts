// The Tools menu's style highlights drawn in the editor. Nothing runs on the keystroke path: the
// marks already drawn follow the edits, and a moment after typing pauses (or the view scrolls, or
// a highlight is switched) the visible paragraphs are looked at again, each one asked of the
// native side only when it changed. A missing pack is said once, not at every pause.
import { effect } from "@preact/signals";
import { StateEffect, StateField, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { locale, t, type Key } from "../i18n";
import { call } from "../ipc";
import { highlightLang, markDecorations, MODEL_KEYS, needs, ParagraphCache, styleMarks, type PlacedFacts } from "../lib/style-highlights";
import { HIGHLIGHT_KEYS, highlights } from "../stores/highlights";
import { knownStatus, packStatus } from "../stores/languageTools";
import { showNotice } from "../stores/menu";
import { projectMeta } from "../stores/projectMeta";

const cache = new ParagraphCache({
  rhymeKeys: (tokens) => call("rhyme_keys_batch", { tokens }),
  tagSentences: (lang, sentences) => call("pos_tag_batch", { lang, sentences }),
});

const setMarks = StateEffect.define<DecorationSet>();

const marks = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) if (e.is(setMarks)) deco = e.value;
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

const DELAY_MS = 250;

// Said once per language and set of highlights that need the pack.
const said = new Set<string>();

async function sayMissingPacks(flags: typeof highlights.value, lang: string): Promise<void> {
  const name = t(`highlights.lang.${lang}` as Key);
  const model = MODEL_KEYS.filter((k) => flags[k]);
  if (model.length && !said.has(`pos ${lang} ${model}`)) {
    said.add(`pos ${lang} ${model}`);
    if ((await knownStatus("pos", lang))?.kind !== "ready") showNotice(t("highlights.needsTagger", { lang: name }));
  }
  if (flags.rhyme && lang === "en" && !said.has(`rhyme ${lang}`)) {
    said.add(`rhyme ${lang}`);
    if ((await knownStatus("rhyme", lang))?.kind !== "ready") showNotice(t("highlights.needsRhymes", { lang: name }));
  }
}

// Which packs are ready, as one text: when it changes, the answers given without them go.
function readiness(): string {
  const s = packStatus.value;
  return ["rhyme_status_en", "rhyme_status_es", "pos_status_en", "pos_status_es"].map((k) => s[k]?.kind === "ready").join();
}

function highlighter(docLang: () => string | null | undefined) {
  return ViewPlugin.fromClass(
    class {
      timer: ReturnType<typeof setTimeout> | undefined;
      generation = 0;
      stop: () => void;
      constructor(readonly view: EditorView) {
        let ready = readiness();
        const stopFlags = effect(() => {
          highlights.value; // re-run at once when a highlight is switched
          this.schedule(0);
        });
        const stopPacks = effect(() => {
          const now = readiness();
          if (now === ready) return;
          const was = ready.split(",");
          now.split(",").forEach((r, i) => {
            if (r !== was[i]) cache.forget(i < 2 ? "rhyme" : "pos", i % 2 ? "es" : "en");
          });
          ready = now;
          this.schedule(0);
        });
        this.stop = () => (stopFlags(), stopPacks());
      }
      update(u: ViewUpdate) {
        if (u.docChanged || u.viewportChanged) this.schedule(DELAY_MS);
      }
      schedule(ms: number) {
        clearTimeout(this.timer);
        this.timer = setTimeout(() => void this.run(), ms);
      }
      async run() {
        const generation = ++this.generation;
        const view = this.view;
        performance.mark("highlights-run"); // where the time goes, for the benchmark
        const flags = highlights.peek();
        if (!HIGHLIGHT_KEYS.some((k) => flags[k])) {
          if (view.state.field(marks).size) view.dispatch({ effects: setMarks.of(Decoration.none) });
          return;
        }
        const doc = view.state.doc;
        const lang = highlightLang(docLang(), projectMeta.peek()?.default_language, locale.peek());
        const lines: { from: number; text: string }[] = [];
        let last = 0;
        for (const { from, to } of view.visibleRanges) {
          for (let pos = from; pos <= to; ) {
            const line = doc.lineAt(pos);
            if (line.number > last && line.length > 0) lines.push({ from: line.from, text: line.text });
            last = line.number;
            pos = line.to + 1;
          }
        }
        const need = needs(flags, lang);
        if (need.pos || need.rhyme) void sayMissingPacks(flags, lang);
        const facts = await cache.facts(lang, lines.map((l) => l.text), need);
        // Typing or scrolling meanwhile has scheduled a newer look.
        if (generation !== this.generation || view.state.doc !== doc) return;
        const placed: PlacedFacts[] = lines.map((l, i) => ({ ...l, facts: facts[i]! }));
        const deco = markDecorations(styleMarks(placed, flags, lang), (k) => t(`highlights.title.${k}` as Key));
        view.dispatch({ effects: setMarks.of(deco) });
        performance.mark("highlights-applied");
      }
      destroy() {
        clearTimeout(this.timer);
        this.stop();
      }
    },
  );
}

// Quiet marks: thin underlines in muted hues for words, a faint tint for sentence-wide checks.
const theme = EditorView.baseTheme({
  ".cm-hl": { textDecorationSkipInk: "auto", textUnderlineOffset: "0.22em", textDecorationThickness: "1.5px" },
  ".cm-hl-repetition": { textDecorationLine: "underline", textDecorationStyle: "dotted", textDecorationColor: "#c0841a" },
  ".cm-hl-rhyme": { textDecorationLine: "underline", textDecorationStyle: "solid" },
  ".cm-hl-rhyme.cm-hl-g0": { textDecorationColor: "#8a5cc2" },
  ".cm-hl-rhyme.cm-hl-g1": { textDecorationColor: "#2f8f83" },
  ".cm-hl-rhyme.cm-hl-g2": { textDecorationColor: "#c25c7a" },
  ".cm-hl-rhyme.cm-hl-g3": { textDecorationColor: "#5a7fc2" },
  ".cm-hl-adjective": { backgroundColor: "rgba(70, 130, 200, 0.13)", borderRadius: "2px" },
  ".cm-hl-adverb": { backgroundColor: "rgba(60, 160, 110, 0.15)", borderRadius: "2px" },
  ".cm-hl-gerund": { backgroundColor: "rgba(150, 100, 200, 0.14)", borderRadius: "2px" },
  ".cm-hl-structureSkeleton, .cm-hl-structureLength, .cm-hl-structureNominal": {
    textDecorationLine: "underline", textDecorationStyle: "dashed", textDecorationColor: "rgba(128, 128, 128, 0.7)",
  },
  ".cm-hl-structureLength": { backgroundColor: "rgba(128, 128, 128, 0.07)" },
  ".cm-hl-structureNominal": { backgroundColor: "rgba(200, 150, 60, 0.08)" },
  ".cm-hl-structureOpenings, .cm-hl-structureIngOpener": {
    textDecorationLine: "underline", textDecorationStyle: "double", textDecorationColor: "#b07a3a",
  },
  ".cm-hl-structureAdverbPileup, .cm-hl-structureGerundFreq": {
    textDecorationLine: "underline", textDecorationStyle: "wavy", textDecorationColor: "#b86b5a",
  },
  ".cm-hl-structureAdjPosition": { textDecorationLine: "underline", textDecorationStyle: "dotted", textDecorationColor: "#4a7fb8" },
  ".cm-hl-multipleSpaces": { backgroundColor: "rgba(210, 90, 60, 0.22)", borderRadius: "2px" },
});

// `docLang`: the document's own language, if it has one (the project's, then the interface's,
// stand in for it).
export function styleHighlights(docLang: () => string | null | undefined): Extension {
  return [marks, highlighter(docLang), theme];
}
