import { describe, expect, it } from "vitest";
import type { ProjectMeta } from "../commands";
import { move, newId, toDraft, toMeta, validate } from "./meta-form";
import { clampScale } from "./typography";

// A reply of get_project_meta without font, target or deadline.
const meta: ProjectMeta = {
  labels: [{ id: "red", name: "Red", color: "#e74c3c" }, { id: "blue", name: "Blue", color: "#3498db" }],
  statuses: [{ id: "draft", name: "Draft" }],
  writing_mode: { distraction_free: false, focus: true, focus_unit: "sentence", typewriter: false, df_content_width: 680 },
  typography: { preset_id: "", font_scale: 1 },
  default_language: "es",
  identity: {
    name: "Moonfall", author: "Ana", subtitle: "", author_full_name: "", author_sort: "", publisher: "",
    description: "", copyright: "", keywords: ["luna", "caída"], created: "2026-01-02",
  },
  compile_options: { format_id: "f", output_kind: "docx", excluded_statuses: ["draft"], last_output_path: "/x", overrides: { a: 1 }, excluded_ulids: ["U"] },
};

describe("the project settings form", () => {
  it("sends back every field, the unset ones as null, the compile options untouched", () => {
    const out = toMeta(toDraft(meta));
    expect(out).toEqual({ ...meta, font: null, word_target: null, word_deadline: null });
    expect(Object.keys(out)).toEqual([
      "labels", "statuses", "font", "word_target", "word_deadline", "writing_mode", "typography", "default_language", "identity", "compile_options",
    ]);
  });

  it("keeps a set font, target and deadline and turns the typed numbers into numbers", () => {
    const d = { ...toDraft(meta), fontFamily: " Literata ", fontSource: "bundled" as const, wordTarget: "90000", wordDeadline: "2027-03-01", contentWidth: "720", fontScale: "1.25" };
    const out = toMeta(d);
    expect(out.font).toEqual({ family: "Literata", source: "bundled" });
    expect(out.word_target).toBe(90000);
    expect(out.word_deadline).toBe("2027-03-01");
    expect(out.writing_mode.df_content_width).toBe(720);
    expect(out.typography.font_scale).toBe(1.25);
  });

  it("splits keywords at commas", () => {
    expect(toMeta({ ...toDraft(meta), identity: { ...toDraft(meta).identity, keywords: " a, b ,, c" } }).identity.keywords).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["an empty label name", { labels: [{ id: "x", name: " ", color: "#000000" }] }, "labels.0"],
    ["a label name twice", { labels: [{ id: "x", name: "Red", color: "#000000" }, { id: "y", name: "red", color: "#000000" }] }, "labels.1"],
    ["a colour that is not #rrggbb", { labels: [{ id: "x", name: "X", color: "red" }] }, "labels.0.color"],
    ["an empty status name", { statuses: [{ id: "s", name: "" }] }, "statuses.0"],
    ["a target of 0", { wordTarget: "0" }, "wordTarget"],
    ["a target with a fraction", { wordTarget: "12.5" }, "wordTarget"],
    ["a target past 32 bits", { wordTarget: "4294967296" }, "wordTarget"],
    ["a deadline that is no date", { wordDeadline: "soon" }, "wordDeadline"],
    ["a deadline of 31 February", { wordDeadline: "2027-02-31" }, "wordDeadline"],
    ["a width too narrow", { contentWidth: "100" }, "contentWidth"],
    ["a width that is empty", { contentWidth: "" }, "contentWidth"],
    ["a font scale of 0", { fontScale: "0" }, "fontScale"],
    ["a font scale that is text", { fontScale: "big" }, "fontScale"],
    ["a font scale above the largest the editor shows", { fontScale: "3.5" }, "fontScale"],
    ["a language that is no code", { defaultLanguage: "Spanish" }, "defaultLanguage"],
  ])("refuses %s", (_n, patch, field) => {
    const p = validate({ ...toDraft(meta), ...patch });
    expect(Object.keys(p)).toEqual([field]);
  });

  it.each(["0.5", "2.5", "3"])("shows a text size of %s as the form accepts it", (size) => {
    const d = { ...toDraft(meta), fontScale: size };
    expect(validate(d)).toEqual({});
    expect(clampScale(toMeta(d).typography.font_scale)).toBe(Number(size));
  });

  it("accepts what the project already holds", () => {
    expect(validate(toDraft(meta))).toEqual({});
    expect(validate({ ...toDraft(meta), wordTarget: "4294967295", wordDeadline: "2028-02-29", defaultLanguage: "pt-BR" })).toEqual({});
  });

  it("makes new ids from names, unlike those taken", () => {
    expect(newId("Revisión final", [])).toBe("revision-final");
    expect(newId("New label", ["new-label", "new-label-2"])).toBe("new-label-3");
    expect(newId("¡!", [])).toBe("item");
  });

  it("moves an item and ignores a move past either end", () => {
    expect(move(["a", "b", "c"], 2, 0)).toEqual(["c", "a", "b"]);
    expect(move(["a", "b"], 0, -1)).toEqual(["a", "b"]);
  });
});
