import { afterEach, describe, expect, it } from "vitest";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import {
  cancelImportManuscript,
  detectManuscript,
  importErrorText,
  manuscriptDraft,
  openImportManuscript,
  pickManuscript,
  previewCount,
  runImportManuscript,
} from "./import-manuscript";
import { commands, runCommand } from "./palette";
import { project, projectsDir } from "./project";
import { registerImportManuscript } from "./import-manuscript";

afterEach(() => {
  setBridge(null);
  locale.value = "en";
  manuscriptDraft.value = null;
  project.value = null;
});

// A stand-in native side answering by command name.
function nativeSide(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      const answer = answers[name];
      if (!answer) throw `unexpected ${name}`;
      return answer(args);
    },
    listen: () => () => undefined,
  });
  return calls;
}

// A draft detected as a DOCX of three documents, ready to import.
function readyDraft(over: { name?: string; folder?: string | null; language?: string }) {
  manuscriptDraft.value = {
    source: "/home/a/Lighthouse.docx",
    detection: { format: "docx", suggestedName: "Lighthouse", nodeCount: 3 },
    name: over.name ?? "Lighthouse",
    folder: over.folder ?? null,
    language: over.language ?? "en",
    stage: "ready",
    error: null,
  };
}

// A native side that imports, then opens the new project as `name`.
function importingSide(name: string) {
  return nativeSide({
    import_project_cmd: (a) => ({ root: a.destPath, name: a.name }),
    open_project_cmd: (a) => ({ root: a.path, name, settings: {} }),
    list_binder: () => [],
    read_project_meta_cmd: () => null,
    "plugin:store|get": () => null,
    "plugin:store|set": () => null,
  });
}

const refuse = (message: string) => () => {
  throw { kind: "invalid_input", message };
};

describe("the native import texts", () => {
  it.each([
    ["en", "unsupported file format", "This file is not a manuscript Velmora can import. Choose a DOCX, EPUB or HTML file, or a Scrivener .scriv folder."],
    ["en", "unsupported or unrecognised file format", "This file is not a manuscript Velmora can import. Choose a DOCX, EPUB or HTML file, or a Scrivener .scriv folder."],
    ["en", "Destination folder is not empty: /P/Moon.velmora", "The folder /P/Moon.velmora is not empty. Choose a new or empty folder."],
    ["es", "Destination folder is not empty: /P/Moon.velmora", "La carpeta /P/Moon.velmora no está vacía. Elige una carpeta nueva o vacía."],
    ["en", "parse error: zip: truncated", "The manuscript could not be read: zip: truncated"],
    ["es", "I/O error: Permission denied", "No se pudo leer el manuscrito o escribir el proyecto: Permission denied"],
    ["es", "assemble error: no chapters", "No se pudo montar el proyecto: no chapters"],
    ["es", "something else", "something else"],
  ] as const)("in %s, %j reads %j", (loc, message, text) => {
    locale.value = loc;
    expect(importErrorText({ kind: "invalid_input", message })).toBe(text);
  });

  it("shows any other failure as the native side said it", () => {
    expect(importErrorText({ kind: "io", message: "unsupported file format" })).toBe("unsupported file format");
  });
});

// A Scrivener binder brings its folders along: the preview counts what the import makes.
it.each([
  ["docx", 3, "en", "3 documents"],
  ["epub", 1, "en", "1 document"],
  ["scrivener", 4, "en", "4 folders and documents"],
  ["scrivener", 1, "en", "1 folder or document"],
  ["scrivener", 4, "es", "4 carpetas y documentos"],
])("previews a %s of %i binder nodes in its own words (%s)", (format, nodeCount, lang, text) => {
  locale.value = lang as "en" | "es";
  expect(previewCount({ format, nodeCount })).toBe(text);
});

describe("importing a manuscript", () => {
  it("is offered in the palette, previews the pick and names the project after it, past the folders in use", async () => {
    registerImportManuscript();
    expect(commands.value.some((c) => c.id === "file.importManuscript")).toBe(true);
    const calls = nativeSide({
      "plugin:dialog|open": () => "/home/a/Lighthouse.docx",
      import_detect_cmd: () => ({ format: "docx", suggestedName: "Lighthouse", nodeCount: 3 }),
      list_device_projects_cmd: () => ({ dir: "/P", projects: [{ root: "/P/Lighthouse.velmora", name: "Lighthouse" }] }),
    });
    projectsDir.value = "/P";
    locale.value = "es";
    expect(runCommand("file.importManuscript")).toBe(true);
    await pickManuscript(false);
    const dialog = calls.find((c) => c.name === "plugin:dialog|open")!.args;
    expect(dialog.filters).toEqual([{ name: expect.any(String), extensions: ["docx", "epub", "html", "htm"] }]);
    expect(calls.find((c) => c.name === "import_detect_cmd")!.args).toEqual({ sourcePath: "/home/a/Lighthouse.docx" });
    expect(manuscriptDraft.value).toMatchObject({
      source: "/home/a/Lighthouse.docx",
      detection: { format: "docx", nodeCount: 3 },
      name: "Lighthouse (2)",
      folder: null,
      language: "es",
      stage: "ready",
      error: null,
    });
  });

  it("asks for a folder for a Scrivener bundle", async () => {
    const calls = nativeSide({ "plugin:dialog|open": () => null });
    openImportManuscript();
    await pickManuscript(true);
    expect(calls[0]!.args).toMatchObject({ directory: true });
    expect(manuscriptDraft.value).toMatchObject({ source: null, stage: "choosing" });
  });

  it("keeps the dialog open on a file no reader takes, in the interface's language", async () => {
    nativeSide({
      import_detect_cmd: refuse("unsupported file format"),
      list_device_projects_cmd: () => ({ dir: "/P", projects: [] }),
    });
    openImportManuscript();
    await detectManuscript("/home/a/notes.rtf");
    expect(manuscriptDraft.value).toMatchObject({ stage: "choosing", detection: null });
    expect(manuscriptDraft.value!.error).toMatch(/^This file is not a manuscript/);
  });

  it("imports into the chosen folder, then opens the new project the way the home screen does", async () => {
    const calls = importingSide("The Lighthouse");
    projectsDir.value = "/P";
    readyDraft({ name: " The Lighthouse ", language: "es" });
    await runImportManuscript();
    expect(calls.find((c) => c.name === "import_project_cmd")!.args).toEqual({
      sourcePath: "/home/a/Lighthouse.docx",
      destPath: "/P/The Lighthouse.velmora",
      name: "The Lighthouse",
      language: "es",
    });
    expect(calls.find((c) => c.name === "open_project_cmd")!.args).toEqual({ path: "/P/The Lighthouse.velmora" });
    expect(manuscriptDraft.value).toBeNull();
    expect(project.value).toMatchObject({ root: "/P/The Lighthouse.velmora" });
  });

  // A double press, or Cancel pressed while the open project's typing is still being saved:
  // one import, not two writing into the same new folder, and none after a cancel.
  it("runs once for a second press, and cannot be cancelled once pressed", async () => {
    const calls = importingSide("Lighthouse");
    projectsDir.value = "/P";
    readyDraft({});
    const first = runImportManuscript();
    const second = runImportManuscript();
    cancelImportManuscript();
    expect(manuscriptDraft.value?.stage).toBe("importing");
    expect(await second).toBe(false);
    expect(await first).toBe(true);
    expect(calls.filter((c) => c.name === "import_project_cmd")).toHaveLength(1);
    expect(project.value).toMatchObject({ root: "/P/Lighthouse.velmora" });
  });

  // Without the projects folder the new project's path would start at the file system's root.
  it("imports nothing when the projects folder cannot be found and no folder was chosen", async () => {
    const calls = nativeSide({
      list_device_projects_cmd: () => {
        throw { kind: "io", message: "Permission denied" };
      },
    });
    projectsDir.value = "";
    locale.value = "es";
    readyDraft({ language: "es" });
    expect(await runImportManuscript()).toBe(false);
    expect(calls.map((c) => c.name)).not.toContain("import_project_cmd");
    expect(manuscriptDraft.value).toMatchObject({
      stage: "ready",
      error: "No se encuentra la carpeta de proyectos. Elige una carpeta para el proyecto nuevo.",
    });
  });

  it("refuses a folder that is not empty and lets the writer choose again", async () => {
    nativeSide({ import_project_cmd: refuse("Destination folder is not empty: /home/a/Full") });
    projectsDir.value = "/P";
    readyDraft({ folder: "/home/a/Full" });
    expect(await runImportManuscript()).toBe(false);
    expect(manuscriptDraft.value).toMatchObject({
      stage: "ready",
      error: "The folder /home/a/Full is not empty. Choose a new or empty folder.",
    });
    expect(project.value).toBeNull();
  });
});
