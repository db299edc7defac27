import { afterEach, describe, expect, it } from "vitest";
import type { EngineStatus } from "../commands";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import { followLanguagePacks, installPack, knownStatus, packFailure, packStatus, refreshPacks, removePack, statusText } from "./languageTools";

afterEach(() => {
  setBridge(null);
  locale.value = "en";
  packStatus.value = {};
  packFailure.value = {};
});

// A stand-in bridge: answers by command, records the calls, and lets the test push events.
function bridge(answer: (name: string, args: Record<string, unknown>) => unknown) {
  const calls: string[] = [];
  const handlers = new Map<string, (p: unknown) => void>();
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push(`${name} ${JSON.stringify(args)}`);
      const a = answer(name, args);
      if (a instanceof Error) throw { kind: "engine", message: a.message };
      return a;
    },
    listen: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
  });
  return { calls, emit: (event: string, payload: unknown) => handlers.get(event)?.(payload), handlers };
}

describe("a pack's state as the writer reads it", () => {
  it.each([
    [undefined, "en", "Asking…"],
    [{ kind: "not_installed" }, "en", "Not installed"],
    [{ kind: "downloading", downloaded: 0, total: null }, "en", "Downloading… 0 KB"],
    [{ kind: "downloading", downloaded: 5 * 1024 * 1024, total: 20 * 1024 * 1024 }, "en", "Downloading… 5 MB of 20 MB (25%)"],
    [{ kind: "downloading", downloaded: 1536, total: 2048 }, "es", "Descargando… 2 KB de 2 KB (75 %)"],
    [{ kind: "indexing" }, "en", "Preparing…"],
    [{ kind: "ready" }, "es", "Instalado"],
    [{ kind: "error", message: "download stalled: no data for 30 s" }, "en", "Failed: download stalled: no data for 30 s"],
  ] as const)("%j in %s", (s, loc, text) => {
    locale.value = loc;
    expect(statusText(s as EngineStatus | undefined)).toBe(text);
  });
});

describe("the language packs", () => {
  it("asks every status at start and follows each pack's events afterwards", async () => {
    const b = bridge((name, args) => (name === "thesaurus_get_status" && args.lang === "en" ? { kind: "ready" } : { kind: "not_installed" }));
    const stop = followLanguagePacks();
    await refreshPacks();
    expect(b.calls.sort()).toEqual([
      'lemmatization_get_status {"lang":"en"}',
      'lemmatization_get_status {"lang":"es"}',
      'pos_get_status {"lang":"en"}',
      'pos_get_status {"lang":"es"}',
      'rhyme_get_status {"lang":"en"}',
      'rhyme_get_status {"lang":"es"}',
      'thesaurus_get_status {"lang":"en"}',
      'thesaurus_get_status {"lang":"es"}',
    ]);
    expect(packStatus.value.thesaurus_status_en).toEqual({ kind: "ready" });
    expect(packStatus.value.lemmatization_status_es).toEqual({ kind: "not_installed" });

    await installPack("lemmatization", "es");
    expect(b.calls).toContain('lemmatization_install {"lang":"es"}');
    b.emit("lemmatization_status_es", { kind: "downloading", downloaded: 10, total: 100 });
    expect(packStatus.value.lemmatization_status_es).toEqual({ kind: "downloading", downloaded: 10, total: 100 });
    b.emit("lemmatization_status_es", { kind: "ready" });
    expect(packStatus.value.lemmatization_status_es).toEqual({ kind: "ready" });
    expect(packStatus.value.lemmatization_status_en).toEqual({ kind: "not_installed" });
    stop();
    expect(b.handlers.size).toBe(0);
  });

  it("shows a refused install on its row, and a removal asks the status again", async () => {
    let installed = true;
    const b = bridge((name) => {
      if (name === "thesaurus_install") return new Error("thesaurus install already in progress");
      if (name === "lemmatization_delete") return void (installed = false), null;
      return { kind: installed ? "ready" : "not_installed" };
    });
    await installPack("thesaurus", "en");
    expect(packFailure.value).toEqual({ thesaurus_status_en: "thesaurus install already in progress" });
    await removePack("lemmatization", "en");
    expect(b.calls.slice(-2)).toEqual(['lemmatization_delete {"lang":"en"}', 'lemmatization_get_status {"lang":"en"}']);
    expect(packStatus.value.lemmatization_status_en).toEqual({ kind: "not_installed" });
    // The thesaurus has no uninstall command: nothing is asked.
    const before = b.calls.length;
    await removePack("thesaurus", "en");
    expect(b.calls.length).toBe(before);
  });

  it.each([
    ["rhyme", "en", "rhyme_install", "rhyme_uninstall", "rhyme_get_status"],
    ["pos", "es", "pos_install", "pos_uninstall", "pos_get_status"],
  ] as const)("the %s pack (%s) installs, reports its progress and is removed through its own commands", async (engine, lang, install, remove, status) => {
    let installed = false;
    const b = bridge((name) => {
      if (name === remove) return void (installed = false), null;
      if (name === install) return null;
      return { kind: installed ? "ready" : "not_installed" };
    });
    const stop = followLanguagePacks();
    const key = `${engine}_status_${lang}`;
    await installPack(engine, lang);
    expect(b.calls).toEqual([`${install} {"lang":"${lang}"}`]);
    b.emit(key, { kind: "downloading", downloaded: 512 * 1024, total: 2 * 1024 * 1024 });
    expect(statusText(packStatus.value[key])).toBe("Downloading… 512 KB of 2 MB (25%)");
    installed = true;
    b.emit(key, { kind: "ready" });
    await removePack(engine, lang);
    expect(b.calls.slice(-2)).toEqual([`${remove} {"lang":"${lang}"}`, `${status} {"lang":"${lang}"}`]);
    expect(packStatus.value[key]).toEqual({ kind: "not_installed" });
    stop();
  });

  it("knows a status without asking again, and asks once when it knows none", async () => {
    const b = bridge(() => ({ kind: "ready" }));
    expect(await knownStatus("pos", "en")).toEqual({ kind: "ready" });
    expect(await knownStatus("pos", "en")).toEqual({ kind: "ready" });
    expect(b.calls).toEqual(['pos_get_status {"lang":"en"}']);
  });
});
