// Creating a project from the home screen against a stand-in bridge: the new folder goes into
// the projects folder the native side names, never anywhere else.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { createProject, deleteTour, goHome, homeError, openProject, openTour, project, projectsDir } from "./project";
import { setWritingMode } from "./projectMeta";
import { errors } from "./errors";
import { forgetProject, recent } from "./settings";

function bridge(listing: "fails" | string) {
  const created: string[] = [];
  setBridge({
    invoke(name, args) {
      if (name === "list_device_projects_cmd") {
        if (listing === "fails") return Promise.reject({ kind: "io", message: "projects folder: Permission denied" });
        return Promise.resolve({ dir: listing, projects: [] });
      }
      if (name === "create_project_cmd") {
        const path = (args as { path: string }).path;
        created.push(path);
        return Promise.resolve({ root: path, name: "Novel" });
      }
      return Promise.resolve(name === "home_project_quick_stats_cmd" ? { wordCount: 0, documentCount: 0 } : null);
    },
    listen: () => () => undefined,
  });
  return created;
}

afterEach(() => {
  projectsDir.value = "";
  homeError.value = null;
  setBridge(null);
});

describe("creating a project", () => {
  it("makes its folder in the projects folder", async () => {
    const created = bridge("/home/w/.local/share/com.velmora.app/Projects");
    await createProject("Novel", "en");
    expect(created).toEqual(["/home/w/.local/share/com.velmora.app/Projects/Novel.velmora"]);
  });

  // A double click on Create: the second request would only be refused as "already exists".
  it("makes one project however quickly Create is pressed again", async () => {
    const created = bridge("/p");
    const answers = await Promise.all([createProject("Novel", "en"), createProject("Novel", "en")]);
    expect(created).toEqual(["/p/Novel.velmora"]);
    expect(answers.filter(Boolean)).toHaveLength(1);
  });

  it("makes nothing when the projects folder cannot be found, and says why", async () => {
    const created = bridge("fails");
    expect(await createProject("Novel", "en")).toBe(false);
    expect(created).toEqual([]);
    expect(homeError.value).toBe("projects folder: Permission denied");
  });
});

// The tour's own project, against a stand-in bridge that records what the interface asked for.
const TOUR = "/home/w/.local/share/com.velmora.app/tour-demo/Velmora Tour.velmora";

function tourBridge(open: "opens" | "missing" | "broken", refusal: string | null = null) {
  const asked: string[] = [];
  setBridge({
    invoke(name, args) {
      asked.push(name);
      const path = (args as { path?: string }).path;
      switch (name) {
        case "tour_demo_project_path":
          return Promise.resolve(TOUR);
        case "open_project_cmd":
          if (open === "opens") return Promise.resolve({ root: path, name: "Velmora Tour" });
          if (open === "missing") return Promise.reject({ kind: "io", message: "Layout error: settings.json: No such file or directory" });
          return Promise.reject({ kind: "io", message: "Layout error: settings.json: expected value at line 1 column 3" });
        case "create_project_cmd":
          if (open === "missing") return Promise.resolve({ root: path, name: "Velmora Tour" });
          return Promise.reject({ kind: "io", message: `A project already exists in ${path}` });
        case "delete_tour_demo_project":
          return refusal ? Promise.reject(refusal) : Promise.resolve(null);
        case "list_binder_meta":
          return Promise.resolve([]);
        case "list_device_projects_cmd":
          return Promise.resolve({ dir: "/p", projects: [] });
        default:
          return Promise.resolve(null);
      }
    },
    listen: () => () => undefined,
  });
  return asked;
}

describe("the tour project", () => {
  beforeEach(() => {
    errors.value = [];
  });
  afterEach(() => {
    project.value = null;
    recent.value = [];
    errors.value = [];
  });

  it.each([
    { open: "opens" as const, entered: true, shown: [] as string[] },
    { open: "missing" as const, entered: true, shown: [] as string[] },
    // A tour that is there but cannot be opened says why, not that a project already exists.
    { open: "broken" as const, entered: false, shown: ["Layout error: settings.json: expected value at line 1 column 3"] },
  ])("a tour that $open", async ({ open, entered, shown }) => {
    tourBridge(open);
    await openTour();
    expect(project.value?.root === TOUR).toBe(entered);
    expect(errors.value.map((e) => e.message)).toEqual(shown);
  });

  // The recent list must not keep offering a folder that is gone: opening it would only fail.
  it.each([
    { refusal: null, recentAfter: ["/p/Novel.velmora"], shown: [] as string[] },
    { refusal: "Permission denied", recentAfter: [TOUR, "/p/Novel.velmora"], shown: ["Permission denied"] },
  ])("removed ($refusal), leaves the recent list holding only what is there", async ({ refusal, recentAfter, shown }) => {
    const asked = tourBridge("opens", refusal);
    recent.value = [
      { path: TOUR, name: "Velmora Tour", openedAt: "2026-01-01T10:00:00Z" },
      { path: "/p/Novel.velmora", name: "Novel", openedAt: "2026-01-01T09:00:00Z" },
    ];
    await deleteTour();
    expect(asked).toContain("delete_tour_demo_project");
    expect(recent.value.map((p) => p.path)).toEqual(recentAfter);
    expect(errors.value.map((e) => e.message)).toEqual(shown);
  });
});

// A settings change still on its way when the writer opens another project: the native side
// answers for whichever project is open, so the change must be written before the switch.
describe("a settings change on its way when another project opens", () => {
  it("is written into the project it was made in", async () => {
    const log: string[] = [];
    let open = "/p/First.velmora";
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    setBridge({
      async invoke(name, args) {
        if (name === "get_project_meta") {
          log.push(`read ${open}`);
          if (log.length === 1) await held; // the write's own read is slow
          return { writing_mode: { distraction_free: false, focus: false, focus_unit: "off", typewriter: false, df_content_width: 680 } };
        }
        if (name === "set_project_meta") return void log.push(`write ${open}`);
        if (name === "open_project_cmd") {
          open = (args as { path: string }).path;
          log.push(`open ${open}`);
          return { root: open, name: "Second" };
        }
        return null;
      },
      listen: () => () => undefined,
    });
    const written = setWritingMode({ typewriter: true });
    const opening = openProject("/p/Second.velmora");
    await new Promise((r) => setTimeout(r, 10));
    release();
    await Promise.all([written, opening]);
    expect(log.slice(0, 3)).toEqual(["read /p/First.velmora", "write /p/First.velmora", "open /p/Second.velmora"]);
  });
});

// A recent project whose folder was moved or deleted: the store's own reason, with the folder it
// was about, and the entry stays on the list until the writer takes it off.
describe("a recent project whose folder is gone", () => {
  const GONE = "/home/w/Books/Moved Away.velmora";
  afterEach(() => {
    project.value = null;
    recent.value = [];
    errors.value = [];
  });

  it("says which folder could not be opened, and only the writer takes it off the list", async () => {
    const stored: unknown[] = [];
    setBridge({
      invoke(name, args) {
        if (name === "open_project_cmd") return Promise.reject({ kind: "io", message: "I/O error: No such file or directory" });
        if (name === "plugin:store|set") stored.push(args);
        return Promise.resolve(null);
      },
      listen: () => () => undefined,
    });
    errors.value = [];
    recent.value = [
      { path: GONE, name: "Moved Away", openedAt: "2026-01-01T10:00:00Z" },
      { path: "/p/Novel.velmora", name: "Novel", openedAt: "2026-01-01T09:00:00Z" },
    ];
    expect(await openProject(GONE)).toBe(false);
    expect(errors.value.map((e) => e.message)).toEqual([`Could not open ${GONE}: I/O error: No such file or directory`]);
    expect(recent.value.map((p) => p.path)).toEqual([GONE, "/p/Novel.velmora"]);
    expect(stored).toEqual([]);

    await forgetProject(GONE);
    expect(recent.value.map((p) => p.path)).toEqual(["/p/Novel.velmora"]);
    expect(stored).toEqual([{ path: "recent-projects.json", key: "projects", value: recent.value }]);
  });
});

// The native side opens a folder under its one path: an entry that named it otherwise (a
// trailing slash, a link to it, kept from before) gives way to that path instead of staying
// beside it as a second entry for the same project.
describe("a recent project opened by another spelling of its folder", () => {
  afterEach(() => {
    project.value = null;
    recent.value = [];
  });

  it("leaves one entry for the folder, under the path it opened as", async () => {
    const stored: unknown[] = [];
    setBridge({
      invoke(name, args) {
        if (name === "open_project_cmd") return Promise.resolve({ root: "/p/Novel.velmora", name: "Novel" });
        if (name === "plugin:store|set") stored.push(args);
        return Promise.resolve(name === "list_binder_meta" ? [] : null);
      },
      listen: () => () => undefined,
    });
    recent.value = [
      { path: "/p/Other.velmora", name: "Other", openedAt: "2026-01-01T10:00:00Z" },
      { path: "/p/Novel.velmora/", name: "Novel", openedAt: "2026-01-01T09:00:00Z" },
    ];
    expect(await openProject("/p/Novel.velmora/")).toBe(true);
    expect(recent.value.map((p) => p.path)).toEqual(["/p/Novel.velmora", "/p/Other.velmora"]);
    await new Promise((r) => setTimeout(r, 0));
    expect(stored.at(-1)).toEqual({ path: "recent-projects.json", key: "projects", value: recent.value });
  });
});

// Home asked for while an open is on its way (an imported archive's project, a recent one): the
// writer's last choice stands, and the open that answers later does not take the screen back.
describe("Home asked for while a project opens", () => {
  function slowOpen() {
    const asked: string[] = [];
    let answer!: () => void;
    const answered = new Promise<void>((r) => (answer = r));
    setBridge({
      async invoke(name, args) {
        asked.push(name);
        if (name === "open_project_cmd" || name === "create_project_cmd") {
          await answered;
          return { root: (args as { path: string }).path, name: "Late" };
        }
        if (name === "list_device_projects_cmd") return { dir: "/p", projects: [] };
        return null;
      },
      listen: () => () => undefined,
    });
    return { asked, answer };
  }
  afterEach(() => {
    project.value = null;
  });

  it.each([
    ["an open", () => openProject("/p/Late.velmora")],
    ["a creation", () => createProject("Late", "en")],
  ])("keeps the home screen when %s answers after it", async (_, start) => {
    const { asked, answer } = slowOpen();
    const started = start();
    await new Promise((r) => setTimeout(r, 0));
    await goHome();
    answer();
    expect(await started).toBe(false);
    expect(project.value).toBeNull();
    expect(asked).not.toContain("list_binder");
  });

  it("still opens the project when nothing else was asked meanwhile", async () => {
    const { answer } = slowOpen();
    const started = openProject("/p/Late.velmora");
    answer();
    expect(await started).toBe(true);
    expect(project.value?.root).toBe("/p/Late.velmora");
  });
});
