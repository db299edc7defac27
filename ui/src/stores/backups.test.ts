import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import {
  archiveError,
  archiveStem,
  backingUp,
  backUpNow,
  backupError,
  backupNotice,
  backupsOpen,
  cancelImport,
  formatSize,
  freeProjectName,
  importDraft,
  intervalMinutes,
  runImport,
  saveAsArchive,
  startBackups,
  validInterval,
} from "./backups";
import { followMenu } from "./menu";
import { project, projectsDir } from "./project";
import { closeAll, current, openDocument } from "./editor";
import { errors } from "./errors";

afterEach(() => {
  setBridge(null);
  locale.value = "en";
});

describe("backup figures", () => {
  it.each([
    [0, "en", "0 byte"],
    [999, "en", "999 byte"],
    [1_500, "en", "1.5 kB"],
    [123_456_789, "en", "123 MB"],
    [2_345_000_000, "es", "2,3 GB"],
  ] as const)("%i bytes in %s read %s", (bytes, loc, text) => {
    // Intl spells the byte unit by the engine's data; only the figure and the unit's start matter.
    expect(formatSize(bytes, loc).replace(/\u00a0/g, " ").startsWith(text)).toBe(true);
  });

  it.each([
    [30, 30], [1, 1], [10080, 10080], [0, 30], [10081, 30], [2.5, 30], ["60", 30], [null, 30],
  ] as const)("a stored interval %j is %i minutes", (stored, minutes) => {
    expect(validInterval(stored)).toBe(minutes);
  });

  it("names a new project after the archive and steps past the folders in use", () => {
    expect(archiveStem("/home/a/My Novel.velm")).toBe("My Novel");
    expect(archiveStem("/home/a/.hidden")).toBe(".hidden");
    const pathOf = (n: string) => `/P/${n}.velmora`;
    const taken = new Set(["/P/Moonfall.velmora", "/P/Moonfall (2).velmora"]);
    expect(freeProjectName("Moonfall", taken, pathOf)).toBe("Moonfall (3)");
    expect(freeProjectName("Other", taken, pathOf)).toBe("Other");
  });
});

// The page's listeners, kept across the tests' stand-ins: the store subscribes once per page.
const handlers = new Map<string, ((p: unknown) => void)[]>();

// A stand-in native side whose events the test sends.
function nativeSide(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      const answer = answers[name];
      if (!answer) throw `unexpected ${name}`;
      return answer(args);
    },
    listen: (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => undefined;
    },
  });
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  return { calls, emit };
}

describe("the backups place", () => {
  it("sends the stored interval at start and opens an archive the system handed over", async () => {
    const n = nativeSide({
      "plugin:store|get": (a) => (a.key === "backups.intervalMinutes" ? 120 : null),
      menu_set_locale: () => null,
      set_backup_schedule: () => null,
      take_pending_velm_file: () => "/home/a/Lighthouse.velm",
      list_device_projects_cmd: () => ({ dir: "/P", projects: [] }),
      "plugin:dialog|open": () => null,
    });
    await startBackups();
    expect(n.calls.find((c) => c.name === "set_backup_schedule")!.args).toEqual({ intervalMinutes: 120 });
    expect(intervalMinutes.value).toBe(120);
    expect(importDraft.value).toMatchObject({ archive: "/home/a/Lighthouse.velm", name: "Lighthouse", folder: null });

    // The running backup follows the events, whoever started it (the schedule here).
    n.emit("backup_started", null);
    expect(backingUp.value).toBe(true);
    n.emit("backup_done", "backup-2026-03-01T09_30_00.zip");
    expect(backingUp.value).toBe(false);
    cancelImport();
    // The application menu's File → Open Archive… asks for the archive.
    await followMenu();
    const before = n.calls.length;
    n.emit("menu-invoke", "app.openArchive");
    await vi.waitFor(() => expect(n.calls.slice(before)).toContainEqual(expect.objectContaining({ name: "plugin:dialog|open" })));
  });

  it("refuses a folder that is not empty with the native message and keeps the dialog open", async () => {
    const refusal = "Destination folder is not empty: /P/Lighthouse.velmora. Choose an empty or new folder.";
    const n = nativeSide({
      import_project_archive_cmd: () => {
        throw { kind: "invalid_input", message: refusal };
      },
    });
    projectsDir.value = "/P";
    importDraft.value = { archive: "/a/Lighthouse.velm", source: "archive", name: "Lighthouse", folder: null, error: null, fromShell: false };
    await runImport();
    expect(n.calls[0]!.args).toEqual({ archivePath: "/a/Lighthouse.velm", destDir: "/P/Lighthouse.velmora" });
    expect(importDraft.value).toMatchObject({ error: refusal });
    expect(project.value).toBeNull();
    cancelImport();
    expect(importDraft.value).toBeNull();
  });

  it("backs up the typing on the screen: it is saved before the archive is made", async () => {
    const disk = { body: "Old text.\n" };
    let backedUp: string | null = null;
    const n = nativeSide({
      read_document_cmd: () => ({
        ulid: "D", title: "Scene", synopsis: null, language: null, label: null, status: null, notes: null,
        keywords: [], target: null, deadline: null, extra: {}, body: disk.body, content_hash: "h0",
      }),
      write_document_cmd: (a) => {
        disk.body = (a.args as { body: string }).body;
        return "h1";
      },
      run_backup_cmd: () => {
        backedUp = disk.body;
        return { filename: "backup.zip", created_at: "2026-03-01T09:30:00", size_bytes: 1200, label: "Manual" };
      },
    });
    await openDocument("D", "Scene.md");
    current.value!.queue.edit("Typed a moment ago.\n");
    await backUpNow();
    expect(backedUp).toBe("Typed a moment ago.\n");
    expect(n.calls.map((c) => c.name)).toEqual(["read_document_cmd", "write_document_cmd", "run_backup_cmd"]);
    await closeAll();
    current.value = null;
  });

  it("backs up now while a scheduled backup runs or has failed unheard", async () => {
    const n = nativeSide({
      run_backup_cmd: () => ({ filename: "backup.zip", created_at: "2026-03-01T09:30:00", size_bytes: 1200, label: "Manual" }),
    });
    // What backup_started left: a scheduled backup that fails is only logged, so no backup_done
    // follows its start.
    backingUp.value = true;
    await backUpNow();
    expect(n.calls.map((c) => c.name)).toContain("run_backup_cmd");
    expect(backupNotice.value).toBe("Backup made (1.2 kB).");
  });

  it("says so when a document on the screen could not be saved into the backup", async () => {
    let backedUp = false;
    nativeSide({
      read_document_cmd: () => ({
        ulid: "D", title: "Scene", synopsis: null, language: null, label: null, status: null, notes: null,
        keywords: [], target: null, deadline: null, extra: {}, body: "Old text.\n", content_hash: "h0",
      }),
      write_document_cmd: () => {
        throw { kind: "io", message: "I/O error: No space left on device" };
      },
      run_backup_cmd: () => {
        backedUp = true;
        return { filename: "backup.zip", created_at: "2026-03-01T09:30:00", size_bytes: 1200, label: "Manual" };
      },
    });
    await openDocument("D", "Scene.md");
    current.value!.queue.edit("Typed a moment ago.\n");
    await backUpNow();
    // The rest of the project is still worth its backup; the notice tells what it lacks.
    expect(backedUp).toBe(true);
    expect(backupNotice.value).toBe(
      "Backup made (1.2 kB), but it holds the last saved version of a document that could not be saved: Not saved — I/O error: No space left on device",
    );
    await closeAll();
    current.value = null;
  });

  it("makes no archive while any open document, not only the one shown, is unsaved", async () => {
    const doc = (ulid: string) => ({
      ulid, title: ulid, synopsis: null, language: null, label: null, status: null, notes: null,
      keywords: [], target: null, deadline: null, extra: {}, body: "Old text.\n", content_hash: "h0",
    });
    const n = nativeSide({
      read_document_cmd: (a) => doc((a.path as string).replace(".md", "")),
      write_document_cmd: () => {
        throw { kind: "io", message: "I/O error: No space left on device" };
      },
      "plugin:dialog|save": () => "/home/a/Novel.velm",
      export_project_archive_cmd: () => null,
    });
    project.value = { root: "/P/Novel.velmora", name: "Novel" } as typeof project.value;
    await openDocument("A", "A.md");
    current.value!.queue.edit("Words that could not be saved.\n");
    await openDocument("B", "B.md"); // A stays open behind it, unsaved
    await saveAsArchive();
    expect(n.calls.map((c) => c.name)).not.toContain("export_project_archive_cmd");
    expect(archiveError.value).toBe(
      "A document could not be saved, so no archive was made. Try again when the status bar says “Saved”.",
    );
    project.value = null;
    archiveError.value = null;
    await closeAll();
    current.value = null;
  });

  it("imports nowhere when the projects folder cannot be found", async () => {
    const n = nativeSide({
      list_device_projects_cmd: () => {
        throw { kind: "io", message: "I/O error: the application's data folder cannot be found" };
      },
      import_project_archive_cmd: () => "/somewhere",
    });
    projectsDir.value = "";
    importDraft.value = { archive: "/a/Lighthouse.velm", source: "archive", name: "Lighthouse", folder: null, error: null, fromShell: false };
    await runImport();
    expect(n.calls.map((c) => c.name)).not.toContain("import_project_archive_cmd");
    expect(importDraft.value).toMatchObject({ error: "The projects folder cannot be found. Choose a folder for the new project." });
    cancelImport();
  });

  it("shows a failed backup and stops its progress", async () => {
    nativeSide({
      run_backup_cmd: () => {
        throw { kind: "io", message: "I/O error: Permission denied" };
      },
    });
    await backUpNow();
    expect(backingUp.value).toBe(false);
    expect(backupError.value).toBe("I/O error: Permission denied");
  });

  it("keeps a failed Back up now on the sheet it was started from", async () => {
    nativeSide({
      run_backup_cmd: () => {
        throw { kind: "io", message: "I/O error: Permission denied" };
      },
      list_backups: () => [],
      get_project_backup_dir: () => ({ override: null, effective: "/B/Novel" }),
      "plugin:store|get": () => null,
    });
    backupsOpen.value = true;
    await backUpNow();
    expect(backupError.value).toBe("I/O error: Permission denied");
    backupsOpen.value = false;
    backupError.value = null;
  });
});

describe("the backup events", () => {
  beforeEach(() => {
    errors.value = [];
    backupError.value = null;
  });

  async function started() {
    const n = nativeSide({
      "plugin:store|get": () => null,
      set_backup_schedule: () => null,
      take_pending_velm_file: () => null,
    });
    await startBackups();
    return n;
  }

  it.each([
    ["en", "The automatic backup could not be made: I/O error: No space left on device"],
    ["es", "No se pudo hacer la copia automática: I/O error: No space left on device"],
  ] as const)("a scheduled backup that fails ends its progress at once and says why (%s)", async (loc, shown) => {
    const n = await started();
    locale.value = loc;
    n.emit("backup_started", null);
    expect(backingUp.value).toBe(true);
    n.emit("backup_failed", "I/O error: No space left on device");
    expect(backingUp.value).toBe(false);
    expect(errors.value.map((e) => e.message)).toEqual([shown]);
    // The same failure at the next interval is not stacked on the one still shown.
    n.emit("backup_started", null);
    n.emit("backup_failed", "I/O error: No space left on device");
    expect(errors.value).toHaveLength(1);
  });

  it("shows the progress until every backup started has ended, and a manual failure once", async () => {
    const n = await started();
    let outcome: "done" | "failed" = "done";
    n.calls.length = 0;
    setBridge({
      invoke: async (name) => {
        if (name !== "run_backup_cmd") throw `unexpected ${name}`;
        // The scheduled backup starts while this one runs and waits for the folder.
        n.emit("backup_started", null);
        n.emit("backup_started", null);
        if (outcome === "failed") {
          n.emit("backup_failed", "I/O error: Permission denied");
          throw { kind: "io", message: "I/O error: Permission denied" };
        }
        n.emit("backup_done", "backup-2026-03-01T09_30_00.zip");
        return { filename: "backup-2026-03-01T09_30_00.zip", created_at: "2026-03-01T09:30:00", size_bytes: 10, label: "Manual" };
      },
      listen: () => () => undefined,
    });
    for (outcome of ["done", "failed"] as const) {
      await backUpNow();
      expect(backingUp.value).toBe(true); // the scheduled one still runs
      n.emit("backup_done", "backup-2026-03-01T09_31_00.zip");
      expect(backingUp.value).toBe(false);
    }
    // The manual failure is on the sheet; it is not shown a second time as the schedule's.
    expect(backupError.value).toBe("I/O error: Permission denied");
    expect(errors.value.map((e) => e.message)).toEqual([]);
  });

  it.each([
    ["succeeds", null, "I/O error: No space left on device"],
    ["fails otherwise", "I/O error: Permission denied", "I/O error: No space left on device"],
    ["fails alike", "I/O error: Permission denied", "I/O error: Permission denied"],
  ] as const)("a scheduled backup that fails while a Back up now waits is still shown (the manual one %s)", async (_, manual, scheduled) => {
    const n = await started();
    setBridge({
      invoke: async (name) => {
        if (name !== "run_backup_cmd") throw `unexpected ${name}`;
        // The scheduled backup was running when the writer pressed the button, and fails first.
        n.emit("backup_started", null);
        n.emit("backup_failed", scheduled);
        if (manual) {
          n.emit("backup_failed", manual);
          throw { kind: "io", message: manual };
        }
        n.emit("backup_done", "backup-2026-03-01T09_30_00.zip");
        return { filename: "backup-2026-03-01T09_30_00.zip", created_at: "2026-03-01T09:30:00", size_bytes: 10, label: "Manual" };
      },
      listen: () => () => undefined,
    });
    n.emit("backup_started", null);
    await backUpNow();
    expect(backingUp.value).toBe(false);
    expect(backupError.value).toBe(manual);
    expect(errors.value.map((e) => e.message)).toEqual([`The automatic backup could not be made: ${scheduled}`]);
  });
});
