// The project settings dialog: labels and statuses (names, colours, order), the word target and
// deadline, the writing font and typography, the writing mode, the default language and the
// book's identity. Checked in the form; the whole record is written back on save.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { useModalFocus } from "../lib/modal-focus";
import type { ComponentChildren } from "preact";
import { t, type Key } from "../i18n";
import { call } from "../ipc";
import { move, newId, toDraft, toMeta, validate, type Draft } from "../lib/meta-form";
import type { ProjectMeta } from "../commands";
import { formRecord, loadProjectMeta, projectMeta, saveProjectMeta, settingsOpen } from "../stores/projectMeta";
import "./project-settings.css";

export function ProjectSettingsButton() {
  return (
    <button id="open-project-settings" class="quiet" onClick={() => (settingsOpen.value = true)} title={t("settings.title")}>
      {t("settings.button")}
    </button>
  );
}

export function ProjectSettingsDialog() {
  if (!settingsOpen.value) return null;
  return <Form />;
}

// The draft as checked and sent: a decimal comma, as Spanish writes the size (and as its label
// shows it), is the decimal point.
export const readDraft = (d: Draft): Draft => ({ ...d, fontScale: d.fontScale.replace(",", ".") });

const IDENTITY = ["name", "author", "subtitle", "author_full_name", "author_sort", "publisher", "copyright", "created"] as const;

function Form() {
  // The record the draft was filled from: the save writes only what differs from it.
  const base = useRef<ProjectMeta | null>(projectMeta.value ? formRecord(projectMeta.value) : null);
  const draft = useSignal<Draft | null>(base.current ? toDraft(base.current) : null);
  const failure = useSignal<string | null>(null);
  const tried = useSignal(false);
  const saving = useSignal(false);
  const box = useRef<HTMLDivElement>(null);
  const fonts = useSignal<string[]>([]);
  const touched = useRef(false);
  // The dialog itself takes the focus as it opens, unless the writer has already put it in one
  // of its fields (the opening's effects come after the first paint): the keys typed there stay.
  useEffect(() => {
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
  }, []);
  useModalFocus(box, true);
  useEffect(() => {
    // The installed families as suggestions; without them the field is plain text.
    call("list_system_fonts", {}).then((f) => (fonts.value = f), () => undefined);
    // Always the files' current values, not what was read when the project opened.
    void loadProjectMeta(false).then((m) => {
      // Never over what the writer has begun to change.
      if (m && !touched.current) {
        base.current = formRecord(m);
        draft.value = toDraft(base.current);
      }
      else if (!m && !draft.value) failure.value = t("settings.unreadable");
    });
  }, []);
  const close = () => (settingsOpen.value = false);
  const d = draft.value;
  const problems = d ? validate(readDraft(d)) : {};
  const shown = tried.value ? problems : {};
  const set = (patch: Partial<Draft>) => {
    touched.current = true;
    draft.value = { ...draft.value!, ...patch };
  };
  const problem = (field: string) => shown[field] && <span class="field-problem" role="alert">{t(shown[field] as Key)}</span>;

  const save = async () => {
    tried.value = true;
    if (!d || !base.current || Object.keys(validate(readDraft(d))).length > 0) return;
    saving.value = true;
    failure.value = await saveProjectMeta(toMeta(readDraft(d)), base.current);
    saving.value = false;
    if (failure.value === null) close();
  };

  return (
    <div class="backdrop" onClick={(e) => e.target === e.currentTarget && close()}>
      <div
        class="dialog settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="settings-title"
        id="project-settings"
        tabIndex={-1}
        ref={box}
        onKeyDown={(e) => e.key === "Escape" && close()}
      >
        <div class="dialog-head">
          <h2 id="settings-title">{t("settings.title")}</h2>
          <button class="quiet" aria-label={t("settings.cancel")} onClick={close}>✕</button>
        </div>
        {!d ? (
          <p class="muted">{failure.value ?? t("settings.loading")}</p>
        ) : (
          <form class="settings-form" onSubmit={(e) => (e.preventDefault(), void save())} noValidate>
            <Section title={t("settings.labels")}>
              <ul class="edit-list" id="settings-labels">
                {d.labels.map((l, i) => (
                  <li key={i} data-id={l.id}>
                    <input
                      type="color"
                      class="label-color"
                      value={/^#[0-9a-fA-F]{6}$/.test(l.color) ? l.color : "#888888"}
                      aria-label={t("settings.color", { name: l.name })}
                      onInput={(e) => set({ labels: d.labels.map((x, j) => (j === i ? { ...x, color: e.currentTarget.value } : x)) })}
                    />
                    <input
                      class="label-name"
                      value={l.name}
                      aria-label={t("settings.labelName")}
                      onInput={(e) => set({ labels: d.labels.map((x, j) => (j === i ? { ...x, name: e.currentTarget.value } : x)) })}
                    />
                    <Order i={i} n={d.labels.length} onMove={(to) => set({ labels: move(d.labels, i, to) })} />
                    <button type="button" class="quiet danger" aria-label={t("settings.remove")} title={t("settings.remove")} onClick={() => set({ labels: d.labels.filter((_, j) => j !== i) })}>✕</button>
                    {problem(`labels.${i}`)}
                    {problem(`labels.${i}.color`)}
                  </li>
                ))}
              </ul>
              <button
                type="button"
                id="settings-add-label"
                onClick={() => {
                  const name = t("settings.newLabel");
                  set({ labels: [...d.labels, { id: newId(name, d.labels.map((x) => x.id)), name, color: "#888888" }] });
                }}
              >
                + {t("settings.addLabel")}
              </button>
            </Section>

            <Section title={t("settings.statuses")}>
              <ul class="edit-list" id="settings-statuses">
                {d.statuses.map((s, i) => (
                  <li key={i} data-id={s.id}>
                    <input
                      class="status-name"
                      value={s.name}
                      aria-label={t("settings.statusName")}
                      onInput={(e) => set({ statuses: d.statuses.map((x, j) => (j === i ? { ...x, name: e.currentTarget.value } : x)) })}
                    />
                    <Order i={i} n={d.statuses.length} onMove={(to) => set({ statuses: move(d.statuses, i, to) })} />
                    <button type="button" class="quiet danger" aria-label={t("settings.remove")} title={t("settings.remove")} onClick={() => set({ statuses: d.statuses.filter((_, j) => j !== i) })}>✕</button>
                    {problem(`statuses.${i}`)}
                  </li>
                ))}
              </ul>
              <button
                type="button"
                onClick={() => {
                  const name = t("settings.newStatus");
                  set({ statuses: [...d.statuses, { id: newId(name, d.statuses.map((x) => x.id)), name }] });
                }}
              >
                + {t("settings.addStatus")}
              </button>
            </Section>

            <Section title={t("settings.goal")}>
              <div class="grid2">
                <label>
                  {t("settings.wordTarget")}
                  <input id="settings-word-target" inputMode="numeric" value={d.wordTarget} placeholder={t("settings.none")} onInput={(e) => set({ wordTarget: e.currentTarget.value })} />
                  {problem("wordTarget")}
                </label>
                <label>
                  {t("settings.deadline")}
                  <input id="settings-deadline" type="date" value={d.wordDeadline} onInput={(e) => set({ wordDeadline: e.currentTarget.value })} />
                  {problem("wordDeadline")}
                </label>
              </div>
            </Section>

            <Section title={t("settings.writing")}>
              <div class="grid2">
                <label>
                  {t("settings.fontFamily")}
                  <input id="settings-font" list="settings-font-list" value={d.fontFamily} placeholder={t("settings.fontDefault")} onInput={(e) => set({ fontFamily: e.currentTarget.value })} />
                  <datalist id="settings-font-list">{fonts.value.map((f) => <option key={f} value={f} />)}</datalist>
                </label>
                <label>
                  {t("settings.fontSource")}
                  <select value={d.fontSource} onChange={(e) => set({ fontSource: e.currentTarget.value as Draft["fontSource"] })}>
                    <option value="system">{t("settings.source.system")}</option>
                    <option value="bundled">{t("settings.source.bundled")}</option>
                    <option value="stack">{t("settings.source.stack")}</option>
                  </select>
                </label>
                <label>
                  {t("settings.preset")}
                  <input value={d.presetId} placeholder={t("settings.none")} onInput={(e) => set({ presetId: e.currentTarget.value })} />
                </label>
                <label>
                  {t("settings.fontScale")}
                  <input id="settings-font-scale" inputMode="decimal" value={d.fontScale} onInput={(e) => set({ fontScale: e.currentTarget.value })} />
                  {problem("fontScale")}
                </label>
              </div>
              <div class="checks">
                <label><input type="checkbox" checked={d.distractionFree} onChange={(e) => set({ distractionFree: e.currentTarget.checked })} /> {t("settings.distractionFree")}</label>
                <label><input type="checkbox" checked={d.typewriter} onChange={(e) => set({ typewriter: e.currentTarget.checked })} /> {t("settings.typewriter")}</label>
                <label><input type="checkbox" checked={d.focus} onChange={(e) => set({ focus: e.currentTarget.checked })} /> {t("settings.focus")}</label>
              </div>
              <div class="grid2">
                <label>
                  {t("settings.focusUnit")}
                  <select value={d.focusUnit} onChange={(e) => set({ focusUnit: e.currentTarget.value as Draft["focusUnit"] })}>
                    <option value="off">{t("settings.focus.off")}</option>
                    <option value="sentence">{t("settings.focus.sentence")}</option>
                    <option value="paragraph">{t("settings.focus.paragraph")}</option>
                  </select>
                </label>
                <label>
                  {t("settings.width")}
                  <input id="settings-width" inputMode="numeric" value={d.contentWidth} onInput={(e) => set({ contentWidth: e.currentTarget.value })} />
                  {problem("contentWidth")}
                </label>
              </div>
            </Section>

            <Section title={t("settings.identity")}>
              <div class="grid2">
                <label>
                  {t("settings.language")}
                  <select id="settings-language" value={d.defaultLanguage} onChange={(e) => set({ defaultLanguage: e.currentTarget.value })}>
                    {[...new Set(["en", "es", d.defaultLanguage])].map((l) => (
                      <option key={l} value={l}>{l === "en" ? "English" : l === "es" ? "Español" : l}</option>
                    ))}
                  </select>
                  {problem("defaultLanguage")}
                </label>
                {IDENTITY.map((k) => (
                  <label key={k}>
                    {t(`settings.id.${k}` as Key)}
                    <input
                      id={`settings-identity-${k}`}
                      value={d.identity[k]}
                      onInput={(e) => set({ identity: { ...d.identity, [k]: e.currentTarget.value } })}
                    />
                  </label>
                ))}
                <label class="wide">
                  {t("settings.id.keywords")}
                  <input value={d.identity.keywords} placeholder={t("settings.keywordsHint")} onInput={(e) => set({ identity: { ...d.identity, keywords: e.currentTarget.value } })} />
                </label>
                <label class="wide">
                  {t("settings.id.description")}
                  <textarea value={d.identity.description} onInput={(e) => set({ identity: { ...d.identity, description: e.currentTarget.value } })} />
                </label>
              </div>
            </Section>

            <div class="settings-footer">
              {failure.value && <p class="inline-error" role="alert" id="settings-failure">{failure.value}</p>}
              {tried.value && Object.keys(problems).length > 0 && <p class="inline-error" role="alert">{t("settings.fix")}</p>}
              <div class="row end">
                <button type="button" class="quiet" onClick={close}>{t("settings.cancel")}</button>
                <button type="submit" id="settings-save" disabled={saving.value}>{t("settings.save")}</button>
              </div>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}

function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <fieldset class="settings-section">
      <legend>{title}</legend>
      {children}
    </fieldset>
  );
}

function Order({ i, n, onMove }: { i: number; n: number; onMove: (to: number) => void }) {
  return (
    <span class="order">
      <button type="button" class="quiet" disabled={i === 0} aria-label={t("settings.up")} title={t("settings.up")} onClick={() => onMove(i - 1)}>↑</button>
      <button type="button" class="quiet" disabled={i === n - 1} aria-label={t("settings.down")} title={t("settings.down")} onClick={() => onMove(i + 1)}>↓</button>
    </span>
  );
}
