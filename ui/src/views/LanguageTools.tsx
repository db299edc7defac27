// The Language tools settings: a row per language pack (thesaurus, lemmatiser, rhymes,
// part-of-speech tagger; English, Spanish) with its state, install, remove where the engine can
// uninstall, and the download's progress from the pack's status events.
import { signal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { useModalFocus } from "../lib/modal-focus";
import { t, type Key } from "../i18n";
import { installPack, isBusy, PACKS, packFailure, packKey, packStatus, refreshPacks, removePack, statusText } from "../stores/languageTools";
import "./language-tools.css";

export const languageToolsOpen = signal(false);

export function LanguageToolsButton() {
  return (
    <button id="open-language-tools" onClick={() => (languageToolsOpen.value = true)}>
      {t("languageTools.open")}
    </button>
  );
}

export function LanguageTools() {
  const open = languageToolsOpen.value;
  useEffect(() => {
    if (open) void refreshPacks();
  }, [open]);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, open, () => (languageToolsOpen.value = false));
  if (!open) return null;
  return (
    <div class="backdrop">
      <div class="dialog language-tools" role="dialog" aria-modal="true" aria-labelledby="language-tools-title" id="language-tools" ref={box}>
        <h2 id="language-tools-title">{t("languageTools.title")}</h2>
        <table>
          <thead>
            <tr>
              <th>{t("languageTools.pack")}</th>
              <th>{t("languageTools.language")}</th>
              <th>{t("languageTools.state")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {PACKS.map((p) => {
              const key = packKey(p.engine, p.lang);
              const s = packStatus.value[key];
              const failure = packFailure.value[key];
              const busy = isBusy(s);
              return (
                <tr key={key} data-pack={key} data-state={s?.kind ?? ""}>
                  <td>{t(`languageTools.engine.${p.engine}` as Key)}</td>
                  <td class="pack-lang">{t(`languageTools.lang.${p.lang}` as Key)}</td>
                  <td class="pack-state">
                    <span role="status">{p.builtIn && s?.kind === "ready" ? t("languageTools.builtIn") : statusText(s)}</span>
                    {s?.kind === "downloading" && s.total ? <progress max={s.total} value={s.downloaded} /> : null}
                    {failure && <div class="error" role="alert">{failure}</div>}
                  </td>
                  <td class="pack-actions">
                    {s && !busy && !p.builtIn && s.kind !== "ready" && (
                      <button class="pack-install" onClick={() => void installPack(p.engine, p.lang)}>
                        {s.kind === "error" ? t("languageTools.retry") : t("languageTools.install")}
                      </button>
                    )}
                    {p.removable && s?.kind === "ready" && (
                      <button class="pack-remove" onClick={() => void removePack(p.engine, p.lang)}>{t("languageTools.remove")}</button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
        <button id="language-tools-close" onClick={() => (languageToolsOpen.value = false)}>{t("languageTools.close")}</button>
      </div>
    </div>
  );
}
