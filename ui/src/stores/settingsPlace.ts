// The settings place: one sheet behind the top bar's "Settings" button holding the
// application's settings (appearance, the writing aids, the services), each section opening
// its own view. The sections' order and strings live here; the views that open are the
// features' own (views/SettingsPlace).
import { signal } from "@preact/signals";
import { t, type Key } from "../i18n";
import { registerCommand } from "./palette";

export type SectionId = "appearance" | "projectSettings" | "assistant" | "languageTools" | "dictionaries" | "thesaurus" | "grammar" | "sync";

export interface SettingsSection {
  id: SectionId;
  title: Key;
  hint: Key;
  // Offered only while a project is open (its tools work on the open project or document).
  projectOnly: boolean;
  // "dialog": opens the feature's own dialog or panel; "inline": shown inside the sheet.
  kind: "dialog" | "inline";
  keys?: string;
}

export const SECTIONS: readonly SettingsSection[] = [
  { id: "appearance", title: "chrome.appearance", hint: "chrome.hint.appearance", projectOnly: false, kind: "inline" },
  { id: "projectSettings", title: "settings.button", hint: "chrome.hint.projectSettings", projectOnly: true, kind: "dialog" },
  { id: "dictionaries", title: "dictionaries.open", hint: "chrome.hint.dictionaries", projectOnly: false, kind: "dialog" },
  { id: "thesaurus", title: "thesaurus.open", hint: "chrome.hint.thesaurus", projectOnly: true, kind: "dialog", keys: "Ctrl+Shift+Y" },
  { id: "languageTools", title: "languageTools.open", hint: "chrome.hint.languageTools", projectOnly: false, kind: "dialog" },
  { id: "grammar", title: "grammar.title", hint: "chrome.hint.grammar", projectOnly: false, kind: "inline" },
  { id: "assistant", title: "assistant.open", hint: "chrome.hint.assistant", projectOnly: false, kind: "dialog" },
  { id: "sync", title: "sync.title", hint: "chrome.hint.sync", projectOnly: false, kind: "inline" },
];

export function sectionsFor(inProject: boolean): SettingsSection[] {
  return SECTIONS.filter((s) => inProject || !s.projectOnly);
}

export const placeOpen = signal(false);
// The section to bring forward when the sheet shows (from the palette), then cleared.
export const placeSection = signal<SectionId | null>(null);

export function openPlace(section: SectionId | null = null): void {
  placeSection.value = section;
  placeOpen.value = true;
}

export function closePlace(): void {
  placeOpen.value = false;
  placeSection.value = null;
}

// The palette's entries: the sheet itself, and each section as "Settings: <section>"; the
// project's own tools go by their names.
export function registerSettingsCommands(open: (id: SectionId) => void, inProject: () => boolean): void {
  // Ctrl+, is the menu's Settings… item, which opens the sheet.
  registerCommand({ id: "settings.open", title: () => t("chrome.settings"), keys: "Ctrl+,", run: () => openPlace() });
  for (const s of SECTIONS) {
    registerCommand({
      id: `settings.${s.id}`,
      title: () => (s.projectOnly ? t(s.title) : t("chrome.open", { name: t(s.title) })),
      keys: s.keys,
      when: s.projectOnly ? inProject : undefined,
      run: () => open(s.id),
    });
  }
}
