// Settings → Assistant: the local model server's status with install, progress and cancel, the
// model catalogue with the memory advice, and the models on this computer.
import { useSignal } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { useModalFocus } from "../lib/modal-focus";
import type { AssistantStatus } from "../commands";
import { t } from "../i18n";
import {
  advice,
  assistantStatus,
  canStart,
  cancelPull,
  catalog,
  device,
  followAssistant,
  install,
  localModels,
  progressPercent,
  pull,
  removeModel,
} from "../stores/assistant";
import "./assistant.css";

function statusText(s: AssistantStatus): string {
  switch (s.kind) {
    case "downloading": {
      const percent = progressPercent(s);
      return percent === null
        ? t("assistant.status.downloadingBytes", { mb: Math.floor(s.downloaded / 1_000_000) })
        : t("assistant.status.downloadingShare", { percent });
    }
    case "error":
      return t("assistant.status.error", { message: s.message });
    default:
      return t(`assistant.status.${s.kind}`);
  }
}

function AssistantPanel({ onClose }: { onClose: () => void }) {
  useEffect(() => followAssistant(), []);
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, true, onClose);
  const s = assistantStatus.value;
  const a = advice.value;
  const d = device.value;
  const recommended = catalog.value.find((m) => m.id === a?.model_id);
  return (
    <div class="backdrop">
      <div class="dialog assistant-settings" role="dialog" aria-modal="true" aria-labelledby="assistant-title" id="assistant-settings" ref={box}>
        <h2 id="assistant-title">{t("assistant.title")}</h2>
        <p id="assistant-status" role="status">{statusText(s)}</p>
        {s.kind === "downloading" && <progress max={100} value={progressPercent(s) ?? undefined} />}
        <div class="row">
          {(s.kind === "needs_install" || s.kind === "server_down" || s.kind === "error") && (
            <button id="assistant-install" onClick={() => void install()}>{t("assistant.install")}</button>
          )}
          {s.kind === "downloading" && (
            <button id="assistant-cancel" onClick={() => void cancelPull()}>{t("assistant.cancel")}</button>
          )}
        </div>
        {a && d && recommended && (
          <p id="assistant-advice">
            {t("assistant.advice", { ram: d.ram_gb, model: recommended.display_name, size: recommended.size_gb })}
          </p>
        )}
        <h3>{t("assistant.catalog")}</h3>
        <ul class="models" id="assistant-catalog">
          {catalog.value.map((m) => (
            <li key={m.id} class={m.id === a?.model_id ? "recommended" : ""} data-model={m.id}>
              <div class="model-head">
                <strong>{m.display_name}</strong>
                <span class="muted">{t(`assistant.role.${m.role}`)}</span>
                {m.id === a?.model_id && <span class="muted">{t("assistant.recommended")}</span>}
                <span class="spacer" />
                {m.role === "chat" && (
                  <button disabled={!canStart(s)} onClick={() => void pull(m.id)}>{t("assistant.pull")}</button>
                )}
              </div>
              <div class="muted">{t("assistant.size", { size: m.size_gb, ram: m.min_ram_gb })}</div>
              <div>{m.description}</div>
            </li>
          ))}
        </ul>
        <h3>{t("assistant.local")}</h3>
        {localModels.value.length === 0 ? (
          <p class="muted">{t("assistant.localEmpty")}</p>
        ) : (
          <ul class="models" id="assistant-local">
            {localModels.value.map((name) => (
              <li key={name} data-model={name}>
                <div class="model-head">
                  <span>{name}</span>
                  <span class="spacer" />
                  <button disabled={!canStart(s)} onClick={() => void removeModel(name)}>{t("assistant.remove")}</button>
                </div>
              </li>
            ))}
          </ul>
        )}
        <div class="row">
          <button id="assistant-close" onClick={onClose}>{t("assistant.close")}</button>
        </div>
      </div>
    </div>
  );
}

// The top bar's entry to the assistant's settings.
export function AssistantSettingsButton() {
  const open = useSignal(false);
  return (
    <>
      <button id="open-assistant-settings" onClick={() => (open.value = true)}>{t("assistant.open")}</button>
      {open.value && <AssistantPanel onClose={() => (open.value = false)} />}
    </>
  );
}
