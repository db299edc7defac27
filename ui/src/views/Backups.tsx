// The backups place (a sheet over the project: back up now, the list, the interval and the
// folder), the archive import dialog, and the archive work's status. The top bar's entry is
// "Backups" in a project, "Open archive…" on the home screen.
import { useEffect, useRef } from "preact/hooks";
import type { BackupEntry } from "../commands";
import { formatDate, t } from "../i18n";
import { useModalFocus } from "../lib/modal-focus";
import {
  archiveBusy,
  archiveError,
  archiveNotice,
  backingUp,
  backingUpNow,
  backupDate,
  backupDir,
  backupError,
  backupLabel,
  backupNotice,
  backups,
  backupsOpen,
  backUpNow,
  cancelImport,
  closeBackups,
  defaultParent,
  draftDestination,
  editDraft,
  formatSize,
  importDraft,
  INTERVAL_CHOICES,
  intervalMinutes,
  openArchive,
  openBackups,
  pickDraftFolder,
  restoreBackupAsProject,
  runImport,
  saveAsArchive,
  setBackupFolder,
  setBackupInterval,
  setDefaultParent,
  startBackups,
} from "../stores/backups";
import { project } from "../stores/project";
import { registerTopBarItem } from "./Panels";
import "./backups.css";

// The top bar's entry; the store's events and its archive commands (menu and palette).
export function registerBackups(): void {
  registerTopBarItem({ id: "backups", render: () => <ArchiveActions /> });
  void startBackups();
}

function ArchiveActions() {
  return project.value ? (
    <button id="open-backups" class="top-action" aria-haspopup="dialog" title={t("backups.open")} onClick={openBackups} data-running={backingUp.value}>
      {backingUp.value && <span class="pulse" aria-hidden="true" />}
      {t("backups.open")}
    </button>
  ) : (
    <button id="open-archive" class="top-action" onClick={() => void openArchive()} disabled={archiveBusy.value !== null}>
      {t("archive.open")}
    </button>
  );
}

// The sheet, the import dialog and the archive status: outside the top bar, so that an archive
// handed over while the top bar is hidden (distraction-free writing) still opens its dialog.
export function BackupsLayer() {
  return (
    <>
      {backupsOpen.value && project.value && <BackupsSheet />}
      {importDraft.value && <ImportDialog />}
      <ArchiveStatus />
    </>
  );
}

function intervalText(m: number): string {
  if (m % 1440 === 0) return t("backups.everyDays", { n: m / 1440 });
  if (m % 60 === 0) return t("backups.everyHours", { n: m / 60 });
  return t("backups.everyMinutes", { n: m });
}

function Progress({ label, id }: { label: string; id: string }) {
  return (
    <div class="progress" id={id} role="status">
      <div class="progress-bar indeterminate" role="progressbar" aria-label={label} />
      <span>{label}</span>
    </div>
  );
}

function BackupsSheet() {
  const box = useRef<HTMLElement>(null);
  useModalFocus(box, true);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !importDraft.value) closeBackups();
    };
    document.addEventListener("keydown", onKey);
    document.getElementById("backup-now")?.focus();
    return () => document.removeEventListener("keydown", onKey);
  }, []);
  const list = backups.value;
  const dir = backupDir.value;
  const choices = INTERVAL_CHOICES.includes(intervalMinutes.value) ? INTERVAL_CHOICES : [...INTERVAL_CHOICES, intervalMinutes.value].sort((a, b) => a - b);
  return (
    <div class="backdrop sheet-backdrop" onClick={(e) => e.target === e.currentTarget && closeBackups()}>
      <aside class="sheet backups" id="backups" role="dialog" aria-modal="true" aria-labelledby="backups-title" ref={box}>
        <header class="sheet-head">
          <h2 id="backups-title">{t("backups.title")}</h2>
          <span class="spacer" />
          <button class="quiet close" onClick={closeBackups} aria-label={t("backups.close")}>×</button>
        </header>

        <section class="backup-now">
          <p class="muted">{t("backups.intro")}</p>
          <div class="row">
            <button id="backup-now" class="primary" onClick={() => void backUpNow()} disabled={backingUpNow.value}>
              {t("backups.now")}
            </button>
          </div>
          {backingUp.value && <Progress id="backup-progress" label={t("backups.running")} />}
          {backupError.value && <p class="inline-error" role="alert" id="backup-error">{backupError.value}</p>}
          {backupNotice.value && !backingUp.value && <p class="notice" role="status" id="backup-notice">{backupNotice.value}</p>}
        </section>

        <section>
          <h3>{t("backups.listTitle")}</h3>
          {list === null ? (
            <p class="muted">{t("backups.loading")}</p>
          ) : list.length === 0 ? (
            <p class="empty">{t("backups.empty")}</p>
          ) : (
            <table class="backup-list" id="backup-list">
              <thead>
                <tr>
                  <th scope="col">{t("backups.date")}</th>
                  <th scope="col">{t("backups.kind")}</th>
                  <th scope="col" class="num">{t("backups.size")}</th>
                  <th scope="col"><span class="sr-only">{t("backups.actions")}</span></th>
                </tr>
              </thead>
              <tbody>
                {list.map((e) => (
                  <BackupRow key={e.filename} e={e} />
                ))}
              </tbody>
            </table>
          )}
          <p class="muted small">{t("backups.retention")}</p>
        </section>

        <section class="backup-settings">
          <h3>{t("backups.settings")}</h3>
          <label class="field">
            <span>{t("backups.interval")}</span>
            <select id="backup-interval" value={intervalMinutes.value} onChange={(e) => void setBackupInterval(Number(e.currentTarget.value))}>
              {choices.map((m) => (
                <option key={m} value={m}>{intervalText(m)}</option>
              ))}
            </select>
          </label>
          <p class="muted small">{t("backups.intervalNote")}</p>
          <div class="field">
            <span>{t("backups.folder")}</span>
            <code class="path" id="backup-folder">{dir?.effective ?? "…"}</code>
            <div class="row">
              <button id="backup-folder-choose" onClick={() => void setBackupFolder(true)}>{t("backups.chooseFolder")}</button>
              {dir?.override && (
                <button class="quiet" id="backup-folder-reset" onClick={() => void setBackupFolder(false)}>{t("backups.useDefault")}</button>
              )}
            </div>
            <p class="muted small">{dir?.override ? t("backups.folderOwn") : t("backups.folderDefault")}</p>
          </div>
          <div class="field">
            <span>{t("backups.parent")}</span>
            <code class="path">{defaultParent.value || t("backups.parentBeside")}</code>
            <div class="row">
              <button onClick={() => void setDefaultParent(true)}>{t("backups.chooseParent")}</button>
              {defaultParent.value && <button class="quiet" onClick={() => void setDefaultParent(false)}>{t("backups.parentReset")}</button>}
            </div>
          </div>
        </section>

        <section class="archive-actions">
          <h3>{t("archive.title")}</h3>
          <p class="muted small">{t("archive.intro")}</p>
          <div class="row">
            <button id="save-archive" onClick={() => void saveAsArchive()} disabled={archiveBusy.value !== null}>{t("archive.save")}</button>
            <button id="open-archive-sheet" onClick={() => void openArchive()} disabled={archiveBusy.value !== null}>{t("archive.open")}</button>
          </div>
        </section>
      </aside>
    </div>
  );
}

function BackupRow({ e }: { e: BackupEntry }) {
  const date = backupDate(e);
  return (
    <tr data-filename={e.filename}>
      <td>
        <time dateTime={date.toISOString()}>{formatDate(date.toISOString())}</time>
      </td>
      <td class={e.label === "Auto" ? "muted" : ""}>{backupLabel(e.label)}</td>
      <td class="num">{formatSize(e.size_bytes)}</td>
      <td class="actions">
        <button class="restore-backup" onClick={() => void restoreBackupAsProject(e)} disabled={archiveBusy.value !== null}>
          {t("backups.restore")}
        </button>
      </td>
    </tr>
  );
}

function ImportDialog() {
  const d = importDraft.value!;
  const busy = archiveBusy.value === "import";
  const box = useRef<HTMLFormElement>(null);
  useModalFocus(box, true);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") cancelImport();
    };
    document.addEventListener("keydown", onKey);
    document.getElementById("import-name")?.focus();
    return () => document.removeEventListener("keydown", onKey);
  }, []);
  const submit = (e: Event) => {
    e.preventDefault();
    void runImport();
  };
  return (
    <div class="backdrop import-backdrop" onClick={(e) => e.target === e.currentTarget && cancelImport()}>
      <form class="dialog import-dialog" id="import-dialog" role="dialog" aria-modal="true" aria-labelledby="import-title" onSubmit={submit} aria-busy={busy} ref={box}>
        <h2 id="import-title">{d.source === "backup" ? t("archive.restoreTitle") : t("archive.importTitle")}</h2>
        <p class="muted">{d.source === "backup" ? t("archive.restoreIntro") : t("archive.importIntro")}</p>
        <div class="field">
          <span>{d.source === "backup" ? t("archive.backupFile") : t("archive.file")}</span>
          <code class="path" id="import-archive">{d.archive}</code>
        </div>
        {d.folder === null ? (
          <label class="field">
            <span>{t("archive.projectName")}</span>
            <input id="import-name" value={d.name} disabled={busy} onInput={(e) => editDraft({ name: e.currentTarget.value, error: null })} />
          </label>
        ) : null}
        <div class="field">
          <span>{t("archive.destination")}</span>
          <code class="path" id="import-destination">{draftDestination(d)}</code>
          <div class="row">
            <button type="button" id="import-choose-folder" disabled={busy} onClick={() => void pickDraftFolder()}>{t("archive.chooseFolder")}</button>
            {d.folder !== null && (
              <button type="button" class="quiet" disabled={busy} onClick={() => editDraft({ folder: null, error: null })}>{t("archive.useProjects")}</button>
            )}
          </div>
          <p class="muted small">{t("archive.emptyOnly")}</p>
        </div>
        {busy && <Progress id="import-progress" label={t("archive.importing")} />}
        {d.error && <p class="inline-error" role="alert" id="import-error">{d.error}</p>}
        <div class="row end">
          <button type="button" id="import-cancel" onClick={cancelImport} disabled={busy}>{t("archive.cancel")}</button>
          <button type="submit" id="import-run" class="primary" disabled={busy}>{t("archive.importOpen")}</button>
        </div>
      </form>
    </div>
  );
}

// Archive work and its outcome, wherever the writer started it (the menu, the sheet).
function ArchiveStatus() {
  const busy = archiveBusy.value;
  if (busy === "import") return null; // shown in its dialog
  if (!busy && !archiveError.value && !archiveNotice.value) return null;
  const dismiss = () => {
    archiveError.value = null;
    archiveNotice.value = null;
  };
  return (
    <div class="archive-status" id="archive-status" data-state={busy ? "busy" : archiveError.value ? "failed" : "done"}>
      {busy === "export" && <Progress id="export-progress" label={t("archive.saving")} />}
      {!busy && archiveError.value && (
        <p class="inline-error" role="alert">
          <strong>{t("archive.failed")}</strong> {archiveError.value}
        </p>
      )}
      {!busy && !archiveError.value && archiveNotice.value && <p role="status">{archiveNotice.value}</p>}
      {!busy && <button class="quiet" onClick={dismiss}>{t("archive.dismiss")}</button>}
    </div>
  );
}
