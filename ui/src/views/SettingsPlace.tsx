// The settings place: the sheet the top bar's "Settings" button opens. Appearance (theme and
// interface language) and the Grammar and Cloud sync sections are shown in it; the others open
// the feature's own dialog or panel. The sheet stays in the page while closed (hidden), so the
// engines' status sections keep following their events.
import { effect } from "@preact/signals";
import type { ComponentChildren } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { LOCALES, locale, t, type Locale } from "../i18n";
import { keyOf } from "../lib/keys";
import { useFocusBack } from "../lib/modal-focus";
import { commands } from "../stores/palette";
import { project } from "../stores/project";
import { settingsOpen, writingMode } from "../stores/projectMeta";
import { setLocale, setTheme, theme, THEMES, type Theme } from "../stores/settings";
import { closePlace, openPlace, placeOpen, placeSection, registerSettingsCommands, sectionsFor, type SectionId, type SettingsSection } from "../stores/settingsPlace";
import { AssistantSettingsButton } from "./AssistantSettings";
import { GrammarSettings } from "./GrammarSettings";
import { languageToolsOpen, LanguageToolsButton } from "./LanguageTools";
import { dictionariesOpen } from "./SpellingDictionaries";
import { SyncSettings } from "./SyncSettings";
import { lookUpAtCursor, ThesaurusButton } from "./Thesaurus";
import "./settings-place.css";

// Whether a dialog opened from the sheet should hand the focus back to the Settings button.
let returnFocus = false;

// The palette's "Settings: …" entries open a section the way its row does.
export function openSection(id: SectionId): void {
  switch (id) {
    case "projectSettings":
      settingsOpen.value = true;
      return;
    case "dictionaries":
      dictionariesOpen.value = true;
      return;
    case "languageTools":
      languageToolsOpen.value = true;
      return;
    case "thesaurus":
      lookUpAtCursor();
      return;
    case "assistant":
      // Its dialog belongs to its button, which is in the sheet.
      openPlace("assistant");
      document.getElementById("open-assistant-settings")?.click();
      return;
    default:
      openPlace(id);
  }
}

export function registerSettingsPlace(): void {
  registerSettingsCommands(openSection, () => project.value !== null);
  // A dialog opened from the sheet gives the focus back to the Settings button when it closes.
  effect(() => {
    const open = languageToolsOpen.value || dictionariesOpen.value || settingsOpen.value;
    if (open || !returnFocus) return;
    returnFocus = false;
    // After the dialog has left the page, unless the writer has put the focus somewhere.
    setTimeout(() => {
      const at = document.activeElement;
      if (!at || at === document.body) document.getElementById("open-settings")?.focus();
    }, 0);
  });
}

function Appearance() {
  return (
    <div class="place-controls">
      <label>
        <span>{t("top.theme")}</span>
        <select id="theme" value={theme.value} onChange={(e) => void setTheme(e.currentTarget.value as Theme)}>
          {THEMES.map((th) => (
            <option value={th} key={th}>{t(`theme.${th}`)}</option>
          ))}
        </select>
      </label>
      <label>
        <span>{t("top.language")}</span>
        <select id="locale" value={locale.value} onChange={(e) => void setLocale(e.currentTarget.value as Locale)}>
          {LOCALES.map((l) => (
            <option value={l} key={l}>{l === "en" ? "English" : "Español"}</option>
          ))}
        </select>
      </label>
    </div>
  );
}

// The row's own control: the feature's button (its id is the one the rest of the application
// and the tests know), or the section itself.
function control(s: SettingsSection): ComponentChildren {
  switch (s.id) {
    case "appearance":
      return <Appearance />;
    case "projectSettings":
      return <button id="settings-project-settings" onClick={() => (settingsOpen.value = true)}>{t(s.title)}</button>;
    case "dictionaries":
      return <button id="open-dictionaries" onClick={() => (dictionariesOpen.value = true)}>{t(s.title)}</button>;
    case "thesaurus":
      return <ThesaurusButton />;
    case "languageTools":
      return <LanguageToolsButton />;
    case "assistant":
      return <AssistantSettingsButton />;
    case "grammar":
      return <GrammarSettings />;
    case "sync":
      return <SyncSettings />;
  }
}

function Row({ s }: { s: SettingsSection }) {
  const onClick = (e: MouseEvent) => {
    // The dialogs take over from the sheet; the assistant's opens inside it, over it.
    if (s.kind !== "dialog" || s.id === "assistant") return;
    if (!(e.target as Element).closest("button")) return;
    returnFocus = s.id !== "thesaurus";
    closePlace();
  };
  const shape = s.id === "appearance" ? "place-inline" : s.kind === "inline" ? "place-details" : "place-entry";
  return (
    <li class={`place-row ${shape}`} data-section={s.id} onClick={onClick}>
      {s.id === "appearance" && <span class="place-title">{t(s.title)}</span>}
      {control(s)}
      <span class="place-hint" aria-hidden="true">{t(s.hint)}</span>
    </li>
  );
}

export function SettingsPlace() {
  const open = placeOpen.value && !(project.value !== null && writingMode.value.distraction_free);
  const box = useRef<HTMLDivElement>(null);
  const section = placeSection.value;
  // Closed, it gives the focus back to where it was: the Settings button, or the text when the
  // palette or the menu opened it.
  useFocusBack(box, open);

  useEffect(() => {
    // Run late (after the paint), it may find the sheet already closed again.
    if (!open || !placeOpen.peek()) return;
    const el = box.current!;
    const row = section ? el.querySelector<HTMLElement>(`[data-section="${section}"]`) : null;
    const details = row?.querySelector("details");
    if (details) details.open = true;
    (row ?? el.querySelector(".place-row"))?.querySelector<HTMLElement>("summary, button, select")?.focus();
    // A press outside closes the sheet; not one in a dialog opened from it.
    const onDown = (e: MouseEvent) => {
      const at = e.target as Element;
      if (el.contains(at) || at.closest("#open-settings, .backdrop")) return;
      closePlace();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open, section]);

  const onKeyDown = (e: KeyboardEvent) => {
    if ((e.target as Element).closest(".backdrop")) return;
    // The sheet holds the keyboard as a dialog does: the page's shortcuts (and the menu's items)
    // wait rather than act on the work behind it.
    const k = keyOf(e);
    if (k === "Ctrl+Shift+P" || commands.peek().some((c) => c.keys === k && !c.local)) {
      e.preventDefault();
      return;
    }
    if (e.key !== "Escape") return;
    e.preventDefault();
    closePlace();
  };

  return (
    <div id="settings-place" class="settings-place" role="dialog" aria-labelledby="settings-place-title" hidden={!open} ref={box} onKeyDown={onKeyDown}>
      <div class="place-head">
        <h2 id="settings-place-title">{t("chrome.settingsTitle")}</h2>
        <button class="quiet icon-button" aria-label={t("chrome.close")} title={t("chrome.close")} onClick={closePlace}>✕</button>
      </div>
      <ul class="place-sections">
        {sectionsFor(project.value !== null).map((s) => (
          <Row key={s.id} s={s} />
        ))}
      </ul>
    </div>
  );
}
