// The Grammar section of the application settings: the local grammar service's status, with
// install, start and stop. The status follows the "lt_status" events.
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import type { LtStatus } from "../commands";
import { formatMegabytes, t } from "../i18n";
import { call, on } from "../ipc";
import { showError } from "../stores/errors";
import "./grammar.css";

const status = signal<LtStatus>({ kind: "not_installed" });

export function statusText(s: LtStatus): string {
  switch (s.kind) {
    case "downloading": {
      return t("grammar.status.downloading", { done: s.total ? `${formatMegabytes(s.downloaded)} / ${formatMegabytes(s.total)}` : formatMegabytes(s.downloaded) });
    }
    case "error":
      return t("grammar.status.error", { message: s.message });
    default:
      return t(`grammar.status.${s.kind}`);
  }
}

// The handler of the "lt_status" events. An installation ends with a "ready" event although
// the service is installed, not running (its stored status says stopped): a ready event is
// shown as the stored status says, so that the section offers Start rather than a Stop for a
// server that does not run. A later event wins over a reply still on its way.
export function followLtStatus(show: (s: LtStatus) => void, stored: () => Promise<LtStatus>): (event: LtStatus) => void {
  let latest = 0;
  return (event) => {
    const seen = ++latest;
    if (event.kind !== "ready") {
      show(event);
      return;
    }
    void stored()
      .catch(() => event)
      .then((s) => {
        if (seen === latest) show(s);
      });
  };
}

export function GrammarSettings() {
  useEffect(() => {
    void call("lt_get_status", {}).then((s) => (status.value = s)).catch(() => undefined);
    return on("lt_status", followLtStatus((s) => (status.value = s), () => call("lt_get_status", {})));
  }, []);
  const s = status.value;
  const busy = s.kind === "downloading" || s.kind === "installing" || s.kind === "starting";
  const run = (name: "lt_install" | "lt_start" | "lt_stop") => void call(name, {}).catch(showError);
  return (
    <details class="grammar-settings" id="grammar-settings">
      <summary>{t("grammar.title")}</summary>
      <p id="grammar-status" data-kind={s.kind}>
        {statusText(s)}
      </p>
      {s.kind === "downloading" && s.total ? <progress max={s.total} value={s.downloaded} /> : null}
      <div class="grammar-actions">
        {(s.kind === "not_installed" || s.kind === "error") && (
          <button id="grammar-install" disabled={busy} onClick={() => run("lt_install")}>
            {t("grammar.install")}
          </button>
        )}
        {s.kind !== "ready" && s.kind !== "not_installed" && (
          <button id="grammar-start" disabled={busy} onClick={() => run("lt_start")}>
            {t("grammar.start")}
          </button>
        )}
        {s.kind === "ready" && (
          <button id="grammar-stop" onClick={() => run("lt_stop")}>
            {t("grammar.stop")}
          </button>
        )}
      </div>
    </details>
  );
}
