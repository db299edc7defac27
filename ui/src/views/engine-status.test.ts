import { afterEach, describe, expect, it } from "vitest";
import { locale, type Locale } from "../i18n";
import { statusText as grammarStatus } from "./GrammarSettings";
import { statusText as syncStatus } from "./SyncSettings";

afterEach(() => {
  locale.value = "en";
});

describe("an engine's download progress in the locale's numbers", () => {
  it.each([
    ["en", { kind: "downloading", downloaded: 12_500_000, total: 250_000_000 }, "Downloading… 12.5 MB / 250.0 MB", "Downloading the sync engine… 12.5 MB / 250.0 MB"],
    ["es", { kind: "downloading", downloaded: 12_500_000, total: 250_000_000 }, "Descargando… 12,5 MB / 250,0 MB", "Descargando el motor de sincronización… 12,5 MB / 250,0 MB"],
    ["es", { kind: "downloading", downloaded: 1_500_000, total: null }, "Descargando… 1,5 MB", "Descargando el motor de sincronización… 1,5 MB"],
  ] as const)("%s %j", (loc, s, grammar, sync) => {
    locale.value = loc as Locale;
    expect(grammarStatus(s as never)).toBe(grammar);
    expect(syncStatus(s as never)).toBe(sync);
  });
});
