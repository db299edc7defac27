import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { droppedSummary } from "../views/StoryBibleImport";
import { importArgs, importStage, isImportable, runImport, startImport, titleFromFileName } from "./storybible-import";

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
  importStage.value = null;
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
});
