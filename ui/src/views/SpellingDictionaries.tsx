// The Dictionaries settings: the catalogue of spelling dictionaries with their state, install,
// update and remove, and each installation's progress from its "dictionary_progress_<code>"
// events (a dictionary has no status to ask for: only events).
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { useModalFocus } from "../lib/modal-focus";
import { t } from "../i18n";
import { call, listen, toFailure, type Unlisten } from "../ipc";
import type { CatalogRow, DictionaryProgress } from "../commands";
import "./spelling.css";

export const dictionariesOpen = signal(false);
const rows = signal<CatalogRow[]>([]);
const progress = signal<Record<string, DictionaryProgress>>({});
const failure = signal<string | null>(null);

// The row's progress as the writer reads it.
export function progressText(p: DictionaryProgress | undefined): string | null {
  if (!p) return null;
  switch (p.kind) {
    case "downloading":
      return p.total ? t("dictionaries.downloadingOf", { done: kb(p.downloaded ?? 0), total: kb(p.total) }) : t("dictionaries.downloading", { done: kb(p.downloaded ?? 0) });
    case "verifying":
      return t("dictionaries.verifying");
    case "installed":
      return t("dictionaries.installed");
    case "error":
      return t("dictionaries.failed", { message: p.message ?? "" });
    default:
      return null;
  }
}

function kb(bytes: number): string {
  return `${Math.round(bytes / 1024)} KB`;
}

async function reload(): Promise<void> {
  try {
    rows.value = await call("spellcheck_catalog", {});
    failure.value = null;
  } catch (e) {
    failure.value = toFailure(e).message;
  }
}

async function act(name: "spellcheck_install_dictionary" | "spellcheck_update_dictionary" | "spellcheck_delete_dictionary", code: string) {
  try {
    await call(name, { code });
    if (name === "spellcheck_delete_dictionary") {
      // The last installation's "Installed" (or failure) no longer describes a removed dictionary.
      const { [code]: _gone, ...rest } = progress.value;
      progress.value = rest;
      await reload();
    }
  } catch (e) {
    failure.value = toFailure(e).message;
  }
}

export function SpellingDictionaries() {
  const open = dictionariesOpen.value;
  useEffect(() => {
    if (!open) return;
    void reload();
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const unlisten: Unlisten[] = rows.value.map((r) =>
      listen(`dictionary_progress_${r.code}`, (payload) => {
        const p = payload as DictionaryProgress;
        progress.value = { ...progress.value, [r.code]: p };
        if (p.kind === "installed" || p.kind === "error") void reload();
      }),
    );
    return () => unlisten.forEach((u) => u());
  }, [open, rows.value.map((r) => r.code).join(",")]);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, open, () => (dictionariesOpen.value = false));
  if (!open) return null;
  return (
    <div class="backdrop">
      <div class="dialog dictionaries" role="dialog" aria-modal="true" aria-labelledby="dictionaries-title" id="dictionaries" ref={box}>
        <h2 id="dictionaries-title">{t("dictionaries.title")}</h2>
        {failure.value && <p class="error" role="alert">{failure.value}</p>}
        <table>
          <thead>
            <tr>
              <th>{t("dictionaries.language")}</th>
              <th>{t("dictionaries.state")}</th>
              <th>{t("dictionaries.size")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.value.map((r) => {
              const p = progressText(progress.value[r.code]);
              const busy = progress.value[r.code]?.kind === "downloading" || progress.value[r.code]?.kind === "verifying";
              return (
                <tr key={r.code} data-code={r.code}>
                  <td>
                    {r.name} <span class="faint">({r.code})</span>
                    {r.license && <div class="faint">{r.license}</div>}
                  </td>
                  <td class="dictionary-state">
                    {r.downloaded ? t("dictionaries.downloaded", { version: r.installedVersion ?? "" })
                      : r.bundled ? t("dictionaries.bundled")
                      : t("dictionaries.notInstalled")}
                    {r.updateAvailable && <div>{t("dictionaries.update", { version: r.version })}</div>}
                    {p && <div class="dictionary-progress" role="status">{p}</div>}
                  </td>
                  <td>{r.sizeBytes ? kb(r.sizeBytes) : ""}</td>
                  <td class="dictionary-actions">
                    {!r.downloaded && !busy && r.sizeBytes > 0 && (
                      <button class="dictionary-install" onClick={() => void act("spellcheck_install_dictionary", r.code)}>{t("dictionaries.install")}</button>
                    )}
                    {r.downloaded && r.updateAvailable && !busy && (
                      <button onClick={() => void act("spellcheck_update_dictionary", r.code)}>{t("dictionaries.updateAction")}</button>
                    )}
                    {r.downloaded && !busy && (
                      <button class="dictionary-remove" onClick={() => void act("spellcheck_delete_dictionary", r.code)}>{t("dictionaries.remove")}</button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <button id="dictionaries-close" onClick={() => (dictionariesOpen.value = false)}>{t("dictionaries.close")}</button>
      </div>
    </div>
  );
}
