// The language packs of the writing aids (thesaurus, lemmatiser, rhymes, part-of-speech tagger,
// per language): their status, asked once at start (start-up sends no events) and then followed
// through the "<engine>_status_<lang>" events; install, and remove where the engine has an
// uninstall command. Spanish rhymes need no pack: their row only says so.
import { signal } from "@preact/signals";
import type { CommandName, EngineStatus } from "../commands";
import { format, t } from "../i18n";
import { call, listen, toFailure, type Unlisten } from "../ipc";

export type PackEngine = "lemmatization" | "thesaurus" | "rhyme" | "pos";
export type PackLang = "en" | "es";

export interface Pack {
  engine: PackEngine;
  lang: PackLang;
  removable: boolean; // the thesaurus has no uninstall command
  builtIn?: boolean; // nothing to download: always ready
}

export const PACKS: readonly Pack[] = [
  { engine: "thesaurus", lang: "en", removable: false },
  { engine: "thesaurus", lang: "es", removable: false },
  { engine: "lemmatization", lang: "en", removable: true },
  { engine: "lemmatization", lang: "es", removable: true },
  { engine: "rhyme", lang: "en", removable: true },
  { engine: "rhyme", lang: "es", removable: false, builtIn: true },
  { engine: "pos", lang: "en", removable: true },
  { engine: "pos", lang: "es", removable: true },
];

// Each engine's status, install and uninstall commands.
const COMMANDS = {
  thesaurus: { status: "thesaurus_get_status", install: "thesaurus_install", remove: null },
  lemmatization: { status: "lemmatization_get_status", install: "lemmatization_install", remove: "lemmatization_delete" },
  rhyme: { status: "rhyme_get_status", install: "rhyme_install", remove: "rhyme_uninstall" },
  pos: { status: "pos_get_status", install: "pos_install", remove: "pos_uninstall" },
} as const satisfies Record<PackEngine, { status: CommandName; install: CommandName; remove: CommandName | null }>;

export const packKey = (engine: PackEngine, lang: string): string => `${engine}_status_${lang}`;

// By event name ("thesaurus_status_en"): the last status known.
export const packStatus = signal<Record<string, EngineStatus>>({});
// By event name: the last command of the row that was refused, with its message.
export const packFailure = signal<Record<string, string>>({});

function setStatus(key: string, status: EngineStatus): void {
  packStatus.value = { ...packStatus.value, [key]: status };
}

function setFailure(key: string, message: string | null): void {
  const next = { ...packFailure.value };
  if (message === null) delete next[key];
  else next[key] = message;
  packFailure.value = next;
}

export function statusOf(engine: PackEngine, lang: string): EngineStatus | undefined {
  return packStatus.value[packKey(engine, lang)];
}

export const isBusy = (s: EngineStatus | undefined): boolean => s?.kind === "downloading" || s?.kind === "indexing";

export function sizeText(bytes: number): string {
  if (bytes < 1024 * 1024) return format("{n} KB", { n: Math.max(0, Math.round(bytes / 1024)) });
  return format("{n} MB", { n: Math.round((bytes / (1024 * 1024)) * 10) / 10 });
}

// The row's state as the writer reads it.
export function statusText(s: EngineStatus | undefined): string {
  if (!s) return t("languageTools.unknown");
  switch (s.kind) {
    case "not_installed":
      return t("languageTools.notInstalled");
    case "downloading":
      return s.total
        ? t("languageTools.downloadingOf", { done: sizeText(s.downloaded), total: sizeText(s.total), percent: Math.floor((100 * s.downloaded) / s.total) })
        : t("languageTools.downloading", { done: sizeText(s.downloaded) });
    case "indexing":
      return t("languageTools.indexing");
    case "ready":
      return t("languageTools.ready");
    case "error":
      return t("languageTools.failed", { message: s.message });
  }
}

export async function refreshPack(engine: PackEngine, lang: string): Promise<void> {
  const key = packKey(engine, lang);
  try {
    setStatus(key, await call(COMMANDS[engine].status, { lang }));
  } catch (e) {
    setFailure(key, toFailure(e).message);
  }
}

// The status as last known, asked first when nothing is known yet.
export async function knownStatus(engine: PackEngine, lang: string): Promise<EngineStatus | undefined> {
  if (!statusOf(engine, lang)) await refreshPack(engine, lang);
  return statusOf(engine, lang);
}

export function refreshPacks(): Promise<void> {
  return Promise.all(PACKS.map((p) => refreshPack(p.engine, p.lang))).then(() => undefined);
}

// Follows every pack's events; answers the way to stop.
export function followLanguagePacks(): Unlisten {
  const unlisten = PACKS.map((p) => {
    const key = packKey(p.engine, p.lang);
    return listen(key, (payload) => {
      setStatus(key, payload as EngineStatus);
      setFailure(key, null);
    });
  });
  return () => unlisten.forEach((u) => u());
}

// The install answers at once; its progress arrives as events.
export async function installPack(engine: PackEngine, lang: string): Promise<void> {
  const key = packKey(engine, lang);
  setFailure(key, null);
  try {
    await call(COMMANDS[engine].install, { lang });
  } catch (e) {
    setFailure(key, toFailure(e).message);
  }
}

export async function removePack(engine: PackEngine, lang: string): Promise<void> {
  const command = COMMANDS[engine].remove;
  if (!command) return;
  const key = packKey(engine, lang);
  setFailure(key, null);
  try {
    await call(command, { lang });
  } catch (e) {
    setFailure(key, toFailure(e).message);
  }
  await refreshPack(engine, lang);
}
