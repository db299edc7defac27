// The Cloud sync section of the application settings: the private rclone engine's status, with
// install and start (the application stops it at exit). The status follows "rclone_status".
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import type { RcloneStatus } from "../commands";
import { formatMegabytes, t } from "../i18n";
import { call, on } from "../ipc";
import { showError } from "../stores/errors";
import "./grammar.css";

const status = signal<RcloneStatus>({ kind: "notInstalled" });

export function statusText(s: RcloneStatus): string {
  switch (s.kind) {
    case "downloading": {
      return t("sync.status.downloading", { done: s.total ? `${formatMegabytes(s.downloaded)} / ${formatMegabytes(s.total)}` : formatMegabytes(s.downloaded) });
    }
    case "error":
      return t("sync.status.error", { message: s.message });
    default:
      return t(`sync.status.${s.kind}`);
  }
}

export function SyncSettings() {
  useEffect(() => {
    void call("rclone_get_status", {}).then((s) => (status.value = s)).catch(() => undefined);
    return on("rclone_status", (s) => (status.value = s));
  }, []);
  const s = status.value;
  const busy = s.kind === "downloading" || s.kind === "installing" || s.kind === "starting";
  const run = (name: "rclone_install" | "rclone_start") => void call(name, {}).catch(showError);
  return (
    <details class="sync-settings" id="sync-settings">
      <summary>{t("sync.title")}</summary>
      <p id="sync-status" data-kind={s.kind}>
        {statusText(s)}
      </p>
      {s.kind === "downloading" && s.total ? <progress max={s.total} value={s.downloaded} /> : null}
      {(s.kind === "notInstalled" || s.kind === "error") && (
        <button id="sync-install" disabled={busy} onClick={() => run("rclone_install")}>
          {t("sync.install")}
        </button>
      )}
      {s.kind === "stopped" && (
        <button id="sync-start" onClick={() => run("rclone_start")}>
          {t("sync.start")}
        </button>
      )}
    </details>
  );
}
