// The interface's strings: one key set (English's), Spanish checked against it by the type
// below and by i18n.test.ts. `{name}` placeholders are filled by `t`.
import { computed, signal } from "@preact/signals";
import baseEn from "./en.json";
import baseEs from "./es.json";
import assistantEn from "./assistant.en.json";
import assistantEs from "./assistant.es.json";
import grammarEn from "./grammar.en.json";
import grammarEs from "./grammar.es.json";
import syncEn from "./sync.en.json";
import syncEs from "./sync.es.json";
import sbImportEn from "./storybible-import.en.json";
import sbImportEs from "./storybible-import.es.json";
import spellingEn from "./spelling.en.json";
import spellingEs from "./spelling.es.json";
import searchEn from "./search.en.json";
import searchEs from "./search.es.json";
import statisticsEn from "./statistics.en.json";
import statisticsEs from "./statistics.es.json";
import commentsEn from "./comments.en.json";
import commentsEs from "./comments.es.json";
import projectSettingsEn from "./projectSettings.en.json";
import projectSettingsEs from "./projectSettings.es.json";
import storyBibleEn from "./storyBible.en.json";
import storyBibleEs from "./storyBible.es.json";
import snapshotsEn from "./snapshots.en.json";
import snapshotsEs from "./snapshots.es.json";
import backupsEn from "./backups.en.json";
import backupsEs from "./backups.es.json";
import importMsEn from "./import-manuscript.en.json";
import importMsEs from "./import-manuscript.es.json";

import languageToolsEn from "./languageTools.en.json";
import languageToolsEs from "./languageTools.es.json";
import menuEn from "./menu.en.json";
import menuEs from "./menu.es.json";
import popupEn from "./popup.en.json";
import popupEs from "./popup.es.json";
import mascotEn from "./mascot.en.json";
import mascotEs from "./mascot.es.json";
import backgroundEn from "./background.en.json";
import backgroundEs from "./background.es.json";
import chromeEn from "./chrome.en.json";
import chromeEs from "./chrome.es.json";
import highlightsEn from "./highlights.en.json";
import highlightsEs from "./highlights.es.json";
import imagePreviewsEn from "./image-previews.en.json";
import imagePreviewsEs from "./image-previews.es.json";
import savingEn from "./saving.en.json";
import savingEs from "./saving.es.json";

// Each feature keeps its strings in its own pair of files (<feature>.en.json, <feature>.es.json),
// added here: one import pair and one entry in each spread.
const en = { ...baseEn, ...assistantEn, ...grammarEn, ...syncEn, ...sbImportEn, ...spellingEn, ...searchEn, ...statisticsEn, ...commentsEn, ...projectSettingsEn, ...storyBibleEn, ...snapshotsEn, ...backupsEn, ...languageToolsEn, ...menuEn, ...popupEn, ...mascotEn, ...backgroundEn, ...importMsEn, ...chromeEn, ...highlightsEn, ...imagePreviewsEn, ...savingEn };
const es = { ...baseEs, ...assistantEs, ...grammarEs, ...syncEs, ...sbImportEs, ...spellingEs, ...searchEs, ...statisticsEs, ...commentsEs, ...projectSettingsEs, ...storyBibleEs, ...snapshotsEs, ...backupsEs, ...languageToolsEs, ...menuEs, ...popupEs, ...mascotEs, ...backgroundEs, ...importMsEs, ...chromeEs, ...highlightsEs, ...imagePreviewsEs, ...savingEs };

export type Key = keyof typeof en;
export type Locale = "en" | "es";
export const LOCALES: Locale[] = ["en", "es"];

export const catalogs: Record<Locale, Record<Key, string>> = { en, es: es satisfies Record<Key, string> };

export const locale = signal<Locale>("en");

// "{n} word|{n} words": the first form for the locale's "one", the second otherwise.
export function format(text: string, params: Record<string, string | number> = {}): string {
  if (text.includes("|")) {
    const [one, other] = text.split("|") as [string, string];
    const n = params.n;
    text = typeof n === "number" && new Intl.PluralRules(locale.value).select(n) === "one" ? one : other;
  }
  return text.replace(/\{(\w+)\}/g, (m, name: string) => {
    const v = params[name];
    if (v === undefined) return m;
    return typeof v === "number" ? numberFormat.value.format(v) : v;
  });
}

const numberFormat = computed(() => new Intl.NumberFormat(locale.value));
const dateFormat = computed(() => new Intl.DateTimeFormat(locale.value, { dateStyle: "medium", timeStyle: "short" }));

export function t(key: Key, params?: Record<string, string | number>): string {
  return format(catalogs[locale.value][key], params);
}

// A download's bytes as megabytes with one decimal, in the locale's number form.
export function formatMegabytes(bytes: number): string {
  return `${(bytes / 1_000_000).toLocaleString(locale.value, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} MB`;
}

export function formatDate(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : dateFormat.value.format(d);
}
