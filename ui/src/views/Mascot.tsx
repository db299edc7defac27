// The mascot window's page: its actions (the chat comes with the assistant), each asking the
// writer first when the action needs it.
import { useEffect } from "preact/hooks";
import { t, type Key } from "../i18n";
import { call } from "../ipc";
import { MASCOT_ACTIONS } from "../lib/mascot-flow";
import { busy, lastResult, mascotCancel, mascotConfirm, mascotRun, pending, startMascotWindow } from "../stores/mascot";
import "./mascot.css";

export function MascotApp() {
  useEffect(() => void startMascotWindow(), []);
  const p = pending.value;
  const r = lastResult.value;
  return (
    <div class="mascot" id="mascot">
      <header class="mascot-bar">
        <span class="mascot-face" aria-hidden="true">✒︎</span>
        <button id="mascot-close" class="quiet" title={t("mascot.close")} onClick={() => void call("mascot_close", {}).catch(() => window.close())}>×</button>
      </header>
      {p ? (
        <div class="mascot-confirm" role="alertdialog" aria-label={t("mascot.confirmTitle")}>
          <p id="mascot-question">{t("mascot.question", { summary: p.summary })}</p>
          <button id="mascot-yes" disabled={busy.value} onClick={() => void mascotConfirm()}>{t("mascot.yes")}</button>
          <button id="mascot-no" class="quiet" onClick={mascotCancel}>{t("mascot.no")}</button>
        </div>
      ) : (
        <ul class="mascot-actions">
          {MASCOT_ACTIONS.map((name) => (
            <li key={name}>
              <button data-action={name} disabled={busy.value} onClick={() => void mascotRun(name)}>
                {t(`mascot.action.${name}` as Key)}
              </button>
            </li>
          ))}
        </ul>
      )}
      {r && <p id="mascot-result" class={r.failed ? "mascot-result failed" : "mascot-result"} role="status">{r.text}</p>}
    </div>
  );
}
