import { afterEach, describe, expect, it } from "vitest";
import type { ProjectMeta } from "../commands";
import { setBridge } from "../ipc";
import { toDraft, toMeta, validate } from "../lib/meta-form";
import { readDraft } from "../views/ProjectSettings";
import { project } from "./openProject";
import { formRecord, loadProjectMeta, projectMeta, saveProjectMeta, setWritingMode } from "./projectMeta";

const stored = (): ProjectMeta => ({
  labels: [{ id: "red", name: "Red", color: "#FF0000" }],
  statuses: [{ id: "draft", name: "Draft" }],
  font: null,
  word_target: 90000,
  writing_mode: { distraction_free: false, focus: false, focus_unit: "off", typewriter: false, df_content_width: 680 },
  typography: { preset_id: "book", font_scale: 1 },
  default_language: "es",
  identity: {
    name: "Faro",
    author: "",
    subtitle: "",
    author_full_name: "",
    author_sort: "",
    publisher: "",
    description: "",
    copyright: "",
    keywords: [],
    created: "",
  },
  compile_options: { format_id: "", output_kind: "", excluded_statuses: [], last_output_path: "", overrides: null, excluded_ulids: [] },
});

// The native side: one record, read and replaced whole; every call answers a moment later, in
// the order the calls were made, as the dispatcher does.
function nativeSide(record: ProjectMeta) {
  const side = { record, calls: [] as string[] };
  setBridge({
    invoke: async (name, args = {}) => {
      side.calls.push(name);
      await new Promise((r) => setTimeout(r, 1));
      if (name === "get_project_meta") return structuredClone(side.record);
      if (name === "set_project_meta") return void (side.record = structuredClone(args.args as ProjectMeta));
      throw `unexpected ${name}`;
    },
    listen: () => () => undefined,
  });
  return side;
}

afterEach(() => {
  setBridge(null);
  project.value = null;
  projectMeta.value = null;
});

describe("the project's metadata written from several places", () => {
  it("the settings form writes only what the writer changed in it, over what changed meanwhile", async () => {
    project.value = { root: "/P", name: "P" } as never;
    const native = nativeSide(stored());
    const opened = await loadProjectMeta();
    const base = formRecord(opened!);
    // While the form is open: typewriter scrolling from its shortcut, a compile's last output
    // (another window), then the writer's own edit in the form.
    const toggled = setWritingMode({ typewriter: true });
    native.record.compile_options.last_output_path = "/out/Faro.epub";
    const draft = { ...toDraft(base), identity: { ...toDraft(base).identity, author: "Ana Ruiz" } };
    expect(await saveProjectMeta(toMeta(draft), base)).toBeNull();
    expect(await toggled).toBe(true);
    expect(native.record.writing_mode.typewriter).toBe(true);
    expect(native.record.compile_options.last_output_path).toBe("/out/Faro.epub");
    expect(native.record.identity.author).toBe("Ana Ruiz");
    // The label's colour as stored: the form's own spelling of it is no edit.
    expect(native.record.labels).toEqual(stored().labels);
    expect(projectMeta.value).toEqual(native.record);
  });

  it("a read made while a change is on its way shows the change", async () => {
    project.value = { root: "/P", name: "P" } as never;
    const native = nativeSide(stored());
    const toggled = setWritingMode({ focus: true, focus_unit: "paragraph" });
    const read = await loadProjectMeta();
    await toggled;
    expect(native.record.writing_mode.focus_unit).toBe("paragraph");
    expect(read?.writing_mode.focus_unit).toBe("paragraph");
    expect(projectMeta.value?.writing_mode).toEqual(native.record.writing_mode);
  });

  it("the form reads the text size with a decimal comma, as Spanish writes it", () => {
    for (const [typed, scale] of [["1,25", 1.25], ["1.25", 1.25], ["2", 2]] as const) {
      const d = readDraft({ ...toDraft(stored()), fontScale: typed });
      expect(validate(d).fontScale).toBeUndefined();
      expect(toMeta(d).typography.font_scale).toBe(scale);
    }
    expect(validate(readDraft({ ...toDraft(stored()), fontScale: "1,2,5" })).fontScale).toBeDefined();
  });

  it("the form starts from the width in use when the record stores none", () => {
    const m = stored();
    m.writing_mode.df_content_width = 0;
    expect(formRecord(m).writing_mode.df_content_width).toBe(680);
    expect(formRecord(stored())).toEqual(stored());
  });
});
