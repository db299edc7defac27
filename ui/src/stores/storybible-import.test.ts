import { afterEach, describe, expect, it, vi } from "vitest";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import { droppedSummary } from "../views/StoryBibleImport";
import type { BinderNode } from "../commands";
import * as tree from "../lib/tree";
import { binder } from "./binder";
import { errors } from "./errors";
import { project } from "./openProject";
import {
  closeImport,
  dropFilesToImport,
  importArgs,
  importFolderOf,
  importStage,
  importsWaiting,
  isImportable,
  pickDocumentToImport,
  reportCountsText,
  runImport,
  startImport,
  titleFromFileName,
} from "./storybible-import";

interface Call {
  name: string;
  args: Record<string, unknown> | undefined;
}

function bridge(answers: Record<string, (args: Record<string, unknown> | undefined) => unknown>, calls: Call[]) {
  return {
    invoke: async (name: string, args?: Record<string, unknown>) => {
      calls.push({ name, args });
      const answer = answers[name];
      if (!answer) throw { kind: "internal", message: `unexpected ${name}` };
      return answer(args);
    },
    listen: () => () => undefined,
  };
}

const reply = {
  ulid: "01ARZ3NDEKTSV4RRFFQ69G5FAV",
  diskPath: "StoryBible/Places/Harbour.md",
  report: { headings: 1, paragraphs: 2, lists: 0, images: 1, dropped: ["table", "footnote", "table"] },
};

afterEach(() => {
  setBridge(null);
  locale.value = "en";
  project.value = null;
  importStage.value = null;
  errors.value = [];
});

describe("single-document import into the story bible", () => {
  it("sends the file's bytes and leaves out a blank title and the bible's own folder", async () => {
    const file = new File([new Uint8Array([0, 127, 128, 255])], "Harbour.RTF");
    expect(await importArgs({ file, parentPath: null, entryType: "location", title: "  " })).toEqual({
      bytes: [0, 127, 128, 255],
      filename: "Harbour.RTF",
      entryType: "location",
    });
    expect(await importArgs({ file, parentPath: "StoryBible/Places", entryType: "note", title: "Port" })).toMatchObject({
      title: "Port",
      parentPath: "StoryBible/Places",
    });
  });

  it("imports, shows the report, reloads the binder and opens the entry", async () => {
    const calls: Call[] = [];
    setBridge(
      bridge(
        {
          import_document_cmd: () => reply,
          list_binder_meta: () => [],
          read_document_cmd: () => ({ ulid: reply.ulid, title: "Harbour", body: "![](StoryBible/assets/x.png)\n", keywords: [], content_hash: "h" }),
        },
        calls,
      ),
    );
    startImport(new File(["<p>Hi</p>"], "Harbour.html"), "StoryBible/Places");
    const stage = importStage.value;
    expect(stage?.kind).toBe("asking");
    await runImport(stage!.draft);
    expect(importStage.value?.kind).toBe("done");
    expect(calls.map((c) => c.name)).toEqual(["import_document_cmd", "list_binder_meta", "read_document_cmd"]);
    expect(calls[2]!.args).toEqual({ path: "StoryBible/Places/Harbour.md" });
  });

  it("keeps the dialog open with the native message when the import fails", async () => {
    setBridge(
      bridge({ import_document_cmd: () => Promise.reject({ kind: "invalid_input", message: "unsupported file format: .epub" }) }, []),
    );
    startImport(new File(["x"], "book.epub"));
    await runImport(importStage.value!.draft);
    expect(importStage.value).toMatchObject({ kind: "failed", message: "unsupported file format: .epub" });
  });

  it.each([
    ["unsupported file format: .epub", "formato de archivo no admitido: .epub"],
    ["io error: Permission denied", "error de lectura o escritura: Permission denied"],
    ["not a valid docx file: missing word/document.xml", "no es un archivo docx válido: missing word/document.xml"],
    ["the document contains no content that could be imported", "el documento no contiene nada que se pueda importar"],
    ["no project open", "no hay ningún proyecto abierto"],
    ["Parent folder must be under StoryBible/", "Parent folder must be under StoryBible/"],
  ])("shows the native failure %j in the interface's language", async (message, spanish) => {
    setBridge(bridge({ import_document_cmd: () => Promise.reject({ kind: "invalid_input", message }) }, []));
    locale.value = "es";
    startImport(new File(["x"], "a.md"));
    await runImport(importStage.value!.draft);
    expect(importStage.value).toMatchObject({ kind: "failed", message: spanish });
  });

  it.each([
    ["notes.md", "en", "The file's text became the entry's body as it is."],
    ["notes.TXT", "es", "El texto del archivo pasó tal cual al cuerpo de la entrada."],
    ["Harbour.html", "en", "Imported 2 paragraphs, 1 heading and 1 image."],
  ])("reports what %s brought in words that hold for it (%s)", (file, lang, text) => {
    locale.value = lang as "en" | "es";
    expect(reportCountsText(file, { ...reply.report, dropped: [] })).toBe(text);
  });

  it("names titles and extensions as the native side does, and sums what was left out", () => {
    expect(titleFromFileName("notes.final.docx")).toBe("notes.final");
    expect(titleFromFileName(".hidden")).toBe(".hidden");
    expect(isImportable("Chapter.DOCX")).toBe(true);
    expect(isImportable("book.epub")).toBe(false);
    expect(droppedSummary(["table", "footnote", "table"])).toEqual([
      { kind: "table", n: 2 },
      { kind: "footnote", n: 1 },
    ]);
  });

  it("picks through the native dialog with the importable extensions and reads the picked file's bytes", async () => {
    const calls: Call[] = [];
    setBridge(
      bridge(
        { "plugin:dialog|open": () => "/home/a/notes/Harbour.odt", "plugin:fs|read_file": () => [80, 75, 3, 4] },
        calls,
      ),
    );
    await pickDocumentToImport("StoryBible/Places");
    expect(calls[0]!.args).toMatchObject({
      filters: [{ extensions: ["md", "txt", "htm", "html", "odt", "docx", "rtf"] }],
    });
    expect(calls[1]).toEqual({ name: "plugin:fs|read_file", args: { path: "/home/a/notes/Harbour.odt" } });
    const stage = importStage.value;
    expect(stage?.kind).toBe("asking");
    expect(stage?.draft.file.name).toBe("Harbour.odt");
    expect(stage?.draft.parentPath).toBe("StoryBible/Places");
    expect(Array.from(new Uint8Array(await stage!.draft.file.arrayBuffer()))).toEqual([80, 75, 3, 4]);
  });

  it("does nothing when the picker is cancelled, and shows a failure to read the file", async () => {
    setBridge(bridge({ "plugin:dialog|open": () => null }, []));
    await pickDocumentToImport(null);
    expect(importStage.value).toBeNull();
    setBridge(
      bridge(
        {
          "plugin:dialog|open": () => "/tmp/x.md",
          "plugin:fs|read_file": () => Promise.reject({ kind: "io", message: "could not read /tmp/x.md" }),
        },
        [],
      ),
    );
    await pickDocumentToImport(null);
    expect(importStage.value).toBeNull();
    expect(errors.value.map((e) => e.message)).toEqual(["could not read /tmp/x.md"]);
  });

  it("takes dropped files one after another, and says at once when one is not a kind it imports", () => {
    expect(dropFilesToImport([], null)).toBe(false);
    const dropped = [new File(["a"], "a.md"), new File(["x"], "book.epub"), new File(["b"], "b.md")];
    expect(dropFilesToImport(dropped, "StoryBible/People")).toBe(true);
    const seen: [string | undefined, string | undefined, number][] = [];
    for (let i = 0; i < 3; i++) {
      seen.push([importStage.value?.kind, importStage.value?.draft.file.name, importsWaiting.value]);
      expect(importStage.value?.draft.parentPath).toBe("StoryBible/People");
      closeImport();
    }
    expect(seen).toEqual([
      ["asking", "a.md", 2],
      ["failed", "book.epub", 1],
      ["asking", "b.md", 0],
    ]);
    expect(importStage.value).toBeNull();
    // A new drop replaces what was still waiting from the last one.
    dropFilesToImport([new File(["c"], "c.md"), new File(["d"], "d.md")], null);
    dropFilesToImport([new File(["e"], "e.md")], null);
    expect(importsWaiting.value).toBe(0);
    closeImport();
    expect(importStage.value).toBeNull();
  });

  it("imports into the folder a node stands for", () => {
    const node = (ulid: string, kind: "folder" | "document", disk_path: string, parent_ulid: string | null) =>
      ({ ulid, kind, disk_path, parent_ulid, title: ulid, order: 0 }) as unknown as BinderNode;
    const nodes = [
      node("R", "folder", "StoryBible", null),
      node("P", "folder", "StoryBible/Places", "R"),
      node("H", "document", "StoryBible/Places/Harbour.md", "P"),
      node("T", "document", "StoryBible/Top.md", "R"),
      node("C", "document", "Manuscript/One.md", null),
    ];
    const t = tree.cloneTree(binder.value);
    for (const n of nodes) t.nodes.set(n.ulid, n);
    binder.value = t;
    const cases: [string, string | null][] = [["R", null], ["P", "StoryBible/Places"], ["H", "StoryBible/Places"], ["T", null], ["C", null]];
    for (const [ulid, folder] of cases) expect(importFolderOf(binder.value.nodes.get(ulid)), ulid).toBe(folder);
    expect(importFolderOf(undefined)).toBeNull();
  });
});

// The import runs on after its dialog is closed; the dialog shown by then stays the writer's.
describe("an import still running", () => {
  const pending = () => {
    const calls: Call[] = [];
    const finishers: ((answer: unknown) => void)[] = [];
    setBridge(
      bridge(
        {
          import_document_cmd: () =>
            new Promise((ok, fail) => finishers.push((a) => (a instanceof Error ? fail({ kind: "io", message: a.message }) : ok(a)))),
          list_binder_meta: () => [],
          read_document_cmd: () => ({ ulid: reply.ulid, title: "Harbour", body: "x\n", keywords: [], content_hash: "h" }),
        },
        calls,
      ),
    );
    // Once the import has reached the native side, every one under way ends with `a`.
    const finish = async (a: unknown) => {
      await vi.waitFor(() => expect(finishers.length).toBeGreaterThan(0));
      for (const f of finishers) f(a);
    };
    return { calls, finish };
  };

  it.each([
    [
      "succeeds",
      reply,
      "“a.md” was imported into the story bible. Left out: 2 tables (their text is not imported); a footnote reference.",
    ],
    ["succeeds with nothing left out", { ...reply, report: { ...reply.report, dropped: [] } }, "“a.md” was imported into the story bible."],
    ["fails", new Error("disk full"), "disk full"],
  ])("leaves the next file's dialog alone when it %s after its own was closed, and says how it went", async (_n, answer, shown) => {
    const { calls, finish } = pending();
    dropFilesToImport([new File(["a"], "a.md"), new File(["b"], "b.md")], null);
    const running = runImport(importStage.value!.draft);
    closeImport();
    expect(importStage.value).toMatchObject({ kind: "asking", draft: { file: { name: "b.md" } } });
    await finish(answer);
    await running;
    expect(importStage.value).toMatchObject({ kind: "asking", draft: { file: { name: "b.md" } } });
    expect(calls.map((c) => c.name)).not.toContain("read_document_cmd");
    expect(errors.value.map((e) => e.message).join("\n")).toBe(shown);
  });

  // The dialog and the files waiting belong to the project they were dropped on: another
  // project (or the home screen, from the window's menu) closes them, and a late answer opens
  // nothing in the project now open.
  it("goes with its project when another one is opened", async () => {
    project.value = { root: "/p/one", name: "One" };
    dropFilesToImport([new File(["a"], "a.md"), new File(["b"], "b.md")], "StoryBible/Places");
    project.value = { root: "/p/one", name: "One" };
    expect(importStage.value?.kind).toBe("asking");
    project.value = { root: "/p/two", name: "Two" };
    expect(importStage.value).toBeNull();
    expect(importsWaiting.value).toBe(0);
    closeImport();
    expect(importStage.value).toBeNull();

    const { calls, finish } = pending();
    startImport(new File(["c"], "c.md"));
    const running = runImport(importStage.value!.draft);
    project.value = null;
    await finish(reply);
    await running;
    expect(importStage.value).toBeNull();
    expect(calls.map((c) => c.name)).not.toContain("read_document_cmd");
  });

  // The answer came while the project was open, but another was opened while the binder was
  // listed again: the entry's path means nothing there.
  it("opens nothing when another project is opened while the binder is listed after it", async () => {
    let listed: (nodes: unknown) => void = () => undefined;
    const calls: Call[] = [];
    const other = { ...reply, ulid: "01ARZ3NDEKTSV4RRFFQ69G5FB0" };
    setBridge(
      bridge(
        {
          import_document_cmd: () => other,
          list_binder_meta: () => new Promise((ok) => (listed = ok)),
          read_document_cmd: () => ({ ulid: reply.ulid, title: "Harbour", body: "x\n", keywords: [], content_hash: "h" }),
        },
        calls,
      ),
    );
    project.value = { root: "/p/one", name: "One" };
    startImport(new File(["a"], "a.md"), "StoryBible/Places");
    const running = runImport(importStage.value!.draft);
    await vi.waitFor(() => expect(calls.map((c) => c.name)).toContain("list_binder_meta"));
    project.value = { root: "/p/two", name: "Two" };
    listed([]);
    await running;
    expect(calls.map((c) => c.name)).not.toContain("read_document_cmd");
  });

  it("is not started a second time by a second press", async () => {
    const { calls, finish } = pending();
    startImport(new File(["a"], "a.md"));
    const draft = importStage.value!.draft;
    const first = runImport(draft);
    const second = runImport(draft);
    await finish(reply);
    await Promise.all([first, second]);
    expect(calls.filter((c) => c.name === "import_document_cmd")).toHaveLength(1);
  });
});

