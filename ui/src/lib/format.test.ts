import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import * as fmt from "./format";

function apply(doc: string, from: number, to: number, f: (s: EditorState) => import("@codemirror/state").TransactionSpec) {
  const s = EditorState.create({ doc, selection: EditorSelection.range(from, to) });
  const tr = s.update(f(s));
  const sel = tr.state.selection.main;
  return { doc: tr.state.doc.toString(), sel: tr.state.sliceDoc(sel.from, sel.to) };
}

describe("inline marks", () => {
  it.each([
    ["bold wraps", "a word here", 2, 6, "bold", "a **word** here", "word"],
    ["bold unwraps", "a **word** here", 4, 8, "bold", "a word here", "word"],
    ["italic wraps", "a word", 2, 6, "italic", "a *word*", "word"],
    ["italic inside bold wraps, never strips the bold", "**word**", 2, 6, "italic", "***word***", "word"],
    ["italic unwraps from bold italic", "***word***", 3, 7, "italic", "**word**", "word"],
    ["strike", "x", 0, 1, "strike", "~~x~~", "x"],
    ["code on an empty selection leaves the caret inside", "ab", 1, 1, "code", "a``b", ""],
  ] as const)("%s", (_n, doc, from, to, mark, want, sel) => {
    const r = apply(doc, from, to, (s) => fmt.toggleInline(s, mark));
    expect(r.doc).toBe(want);
    expect(r.sel).toBe(sel);
  });
});

describe("line prefixes", () => {
  it.each([
    ["heading on the caret's line", "one\ntwo", 5, 5, "heading1", "one\n# two"],
    ["another heading level replaces the old", "## two", 3, 3, "heading3", "### two"],
    ["the same prefix toggles off", "> quote", 2, 2, "blockquote", "quote"],
    ["every selected line", "a\nb\nc", 0, 3, "bulletList", "- a\n- b\nc"],
    ["a list item becomes numbered", "- a", 0, 0, "orderedList", "1. a"],
  ] as const)("%s", (_n, doc, from, to, kind, want) => {
    expect(apply(doc, from, to, (s) => fmt.toggleLinePrefix(s, kind)).doc).toBe(want);
  });
});

describe("blocks", () => {
  it("fences the selected lines", () => {
    expect(apply("a\nb", 0, 3, fmt.codeBlock).doc).toBe("```\na\nb\n```");
  });
  it("makes a link with the address selected", () => {
    expect(apply("see here", 4, 8, fmt.link)).toEqual({ doc: "see [here](url)", sel: "url" });
  });
  it("puts a rule below the line", () => {
    expect(apply("text", 2, 2, fmt.horizontalRule).doc).toBe("text\n\n---\n");
    expect(apply("", 0, 0, fmt.horizontalRule).doc).toBe("---\n");
  });
});
