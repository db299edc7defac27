// The statistics dialog: the whole manuscript or chosen documents, counted on the native side;
// the figures, the most frequent words, parts of speech when the language pack is there, and
// the progress toward the word target and deadline.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { useModalFocus } from "../lib/modal-focus";
import { t } from "../i18n";
import { binder } from "../stores/binder";
import { current } from "../stores/editor";
import { projectMeta } from "../stores/projectMeta";
import * as st from "../stores/statistics";
import { isBibleNode } from "../stores/storyBible";
import "./statistics.css";

export function StatisticsButton() {
  return (
    <button id="open-statistics" class="quiet" onClick={() => st.openStatistics()} title={t("stats.title")}>
      {t("stats.button")}
    </button>
  );
}

export function StatisticsDialog() {
  const dialog = useRef<HTMLDivElement>(null);
  const open = st.statsOpen.value;
  useModalFocus(dialog, open);
  useEffect(() => {
    if (open) dialog.current?.focus();
  }, [open]);
  if (!open) return null;
  const s = st.stats.value;
  const close = () => (st.statsOpen.value = false);
  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div
        class="dialog stats-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="stats-title"
        id="statistics-dialog"
        tabIndex={-1}
        ref={dialog}
        onKeyDown={(e) => e.key === "Escape" && close()}
      >
        <div class="dialog-head">
          <h2 id="stats-title">{t("stats.title")}</h2>
          <button class="quiet" aria-label={t("stats.close")} onClick={close}>✕</button>
        </div>
        <Scope />
        {st.statsError.value && <p class="inline-error" role="alert">{st.statsError.value}</p>}
        {s ? <Figures /> : st.statsBusy.value ? <p class="muted">{t("stats.counting")}</p> : null}
        <div class="row end">
          <button onClick={() => void st.countStatistics()} disabled={st.statsBusy.value} id="stats-recount">{t("stats.recount")}</button>
          <button onClick={close}>{t("stats.close")}</button>
        </div>
      </div>
    </div>
  );
}

function Scope() {
  const docs = [...binder.value.nodes.values()].filter((n) => n.kind === "document");
  const manuscript = docs.filter((n) => !isBibleNode(n));
  const bible = docs.filter((n) => isBibleNode(n));
  const chosen = st.chosenDocs.value;
  const pick = (kind: "whole" | "documents") => {
    st.statsScope.value = kind;
    if (kind === "documents" && chosen.size === 0 && current.value) st.chosenDocs.value = new Set([current.value.ulid]);
    void st.countStatistics();
  };
  const flip = (ulid: string) => {
    const next = new Set(chosen);
    if (next.has(ulid)) next.delete(ulid);
    else next.add(ulid);
    st.chosenDocs.value = next;
    void st.countStatistics();
  };
  return (
    <fieldset class="stats-scope">
      <legend class="sr-only">{t("stats.scope")}</legend>
      <label><input type="radio" name="stats-scope" id="stats-whole" checked={st.statsScope.value === "whole"} onChange={() => pick("whole")} /> {t("stats.whole")}</label>
      <label><input type="radio" name="stats-scope" id="stats-chosen" checked={st.statsScope.value === "documents"} onChange={() => pick("documents")} /> {t("stats.chosen")}</label>
      {st.statsScope.value === "documents" && (
        <ul class="stats-docs" id="stats-docs">
          {[...manuscript, ...bible].map((n) => (
            <li key={n.ulid}>
              <label>
                <input type="checkbox" checked={chosen.has(n.ulid)} data-ulid={n.ulid} onChange={() => flip(n.ulid)} />
                {isBibleNode(n) ? `${t("bible.title")}: ` : ""}{n.title}
              </label>
            </li>
          ))}
        </ul>
      )}
    </fieldset>
  );
}

function Figure({ id, label, value }: { id: string; label: string; value: string }) {
  return (
    <div class="figure" data-figure={id}>
      <span class="value">{value}</span>
      <span class="label">{label}</span>
    </div>
  );
}

function Figures() {
  const s = st.stats.value!;
  const all = useSignal(false);
  const n = (x: number) => t("stats.number", { n: x });
  const meta = projectMeta.value;
  const pr = st.progress(s.wordCount, meta?.word_target, meta?.word_deadline, new Date());
  const note = st.progressNote(pr);
  const words = all.value ? s.wordFrequency.slice(0, 100) : s.wordFrequency.slice(0, 20);
  const top = s.wordFrequency[0]?.count ?? 1;
  return (
    <div class={`stats-body ${st.statsBusy.value ? "busy" : ""}`} id="stats-figures">
      <div class="figures main">
        <Figure id="wordCount" label={t("stats.words")} value={n(s.wordCount)} />
        <Figure id="charCount" label={t("stats.chars")} value={n(s.charCount)} />
        <Figure id="charCountNoSpaces" label={t("stats.charsNoSpaces")} value={n(s.charCountNoSpaces)} />
        <Figure id="paragraphCount" label={t("stats.paragraphs")} value={n(s.paragraphCount)} />
        <Figure id="sentenceCount" label={t("stats.sentences")} value={n(s.sentenceCount)} />
        <Figure id="documentCount" label={t("stats.documents")} value={n(s.documentCount)} />
      </div>
      {!s.scopeIsSelection && pr.target !== null && (
        <div class="progress" id="stats-progress">
          <div class="progress-text">
            <span>{t("stats.target", { words: n(s.wordCount), target: n(pr.target) })}</span>
            <span class="muted">{t("stats.percent", { n: st.percentReached(s.wordCount, pr.target) })}</span>
          </div>
          <div class="bar" role="progressbar" aria-valuemin={0} aria-valuemax={pr.target} aria-valuenow={Math.min(s.wordCount, pr.target)}>
            <span style={{ width: `${(pr.ratio ?? 0) * 100}%` }} />
          </div>
          {note !== null && <p class="muted small">{note}</p>}
        </div>
      )}
      <dl class="details">
        <dt>{t("stats.avgParagraph")}</dt><dd>{n(s.avgParagraphWords)}</dd>
        <dt>{t("stats.avgSentence")}</dt><dd>{n(s.avgSentenceWords)}</dd>
        <dt>{t("stats.avgDocument")}</dt><dd>{n(s.avgDocumentWords)}</dd>
        <dt>{t("stats.longest")}</dt><dd>{n(s.longestDocumentWords)}</dd>
        <dt>{t("stats.shortest")}</dt><dd>{n(s.shortestDocumentWords)}</dd>
        <dt>{t("stats.paperback")}</dt><dd data-figure="paperbackPages">{n(s.paperbackPages)}</dd>
        <dt>{t("stats.printed")}</dt><dd data-figure="printedPages">{n(s.printedPages)}</dd>
        <dt>{t("stats.reading")}</dt><dd data-figure="readingTimeSeconds" data-seconds={s.readingTimeSeconds}>{st.readingTime(s.readingTimeSeconds)}</dd>
        {s.posCounts && (
          <>
            <dt>{t("stats.adjectives")}</dt><dd>{n(s.posCounts.adjectiveCount)}</dd>
            <dt>{t("stats.adverbs")}</dt><dd>{n(s.posCounts.adverbCount)}</dd>
            <dt>{t("stats.gerunds")}</dt><dd>{n(s.posCounts.gerundCount)}</dd>
          </>
        )}
      </dl>
      {!s.posCounts && <p class="muted small">{t("stats.noPos")}</p>}
      <h3>{t("stats.frequent")}</h3>
      {s.wordFrequency.length === 0 ? (
        <p class="empty">{t("stats.noWords")}</p>
      ) : (
        <ol class="frequency" id="stats-frequency">
          {words.map((w) => (
            <li key={w.word}>
              <span class="word">{w.word}</span>
              <span class="freq-bar"><span style={{ width: `${(w.count / top) * 100}%` }} /></span>
              <span class="count">{n(w.count)}</span>
            </li>
          ))}
        </ol>
      )}
      {s.wordFrequency.length > 20 && (
        <button class="quiet more" onClick={() => (all.value = !all.value)}>{all.value ? t("stats.fewer") : t("stats.more")}</button>
      )}
    </div>
  );
}
