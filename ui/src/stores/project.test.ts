// Creating a project from the home screen against a stand-in bridge: the new folder goes into
// the projects folder the native side names, never anywhere else.
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { createProject, homeError, projectsDir } from "./project";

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

  it("makes nothing when the projects folder cannot be found, and says why", async () => {
    const created = bridge("fails");
    expect(await createProject("Novel", "en")).toBe(false);
    expect(created).toEqual([]);
    expect(homeError.value).toBe("projects folder: Permission denied");
  });
});
