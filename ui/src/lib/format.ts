// Markdown formatting of the editor's selection, as transactions on a CodeMirror state: the
// menu's Format items and the editor's own key bindings share them.
import { EditorSelection, type EditorState, type TransactionSpec } from "@codemirror/state";
import type { KeyBinding } from "@codemirror/view";

export type InlineMark = "bold" | "italic" | "strike" | "code";
export type LinePrefix = "heading1" | "heading2" | "heading3" | "bulletList" | "orderedList" | "blockquote";

const INLINE: Record<InlineMark, string> = { bold: "**", italic: "*", strike: "~~", code: "`" };

const PREFIX: Record<LinePrefix, string> = {
  heading1: "# ",
  heading2: "## ",
  heading3: "### ",
  bulletList: "- ",
  orderedList: "1. ",
  blockquote: "> ",
};

// Any prefix of the kinds above already on a line, replaced rather than stacked.
const ANY_PREFIX = /^(#{1,6} |[-*+] |\d+\. |> )/;

// Wraps each selection in the mark, or unwraps it when the mark already surrounds it; an empty
// selection gets an empty pair with the caret inside.
export function toggleInline(state: EditorState, mark: InlineMark): TransactionSpec {
  const m = INLINE[mark];
  return state.changeByRange((r) => {
    const before = state.sliceDoc(r.from - m.length, r.from);
    const after = state.sliceDoc(r.to, r.to + m.length);
    if (before === m && after === m && !(mark === "italic" && state.sliceDoc(r.from - 2, r.from) === "**" && state.sliceDoc(r.to, r.to + 2) === "**" && state.sliceDoc(r.from - 3, r.from) !== "***")) {
      return {
        changes: [
          { from: r.from - m.length, to: r.from },
          { from: r.to, to: r.to + m.length },
        ],
        range: EditorSelection.range(r.from - m.length, r.to - m.length),
      };
    }
    return {
      changes: [
        { from: r.from, insert: m },
        { from: r.to, insert: m },
      ],
      range: EditorSelection.range(r.from + m.length, r.to + m.length),
    };
  });
}

// Sets the prefix on every line the selection touches; lines that all carry it lose it.
export function toggleLinePrefix(state: EditorState, kind: LinePrefix): TransactionSpec {
  const p = PREFIX[kind];
  const lines = new Set<number>();
  for (const r of state.selection.ranges) {
    for (let n = state.doc.lineAt(r.from).number; n <= state.doc.lineAt(r.to).number; n++) lines.add(n);
  }
  const all = [...lines].every((n) => state.doc.line(n).text.startsWith(p));
  const changes = [...lines].map((n) => {
    const line = state.doc.line(n);
    const old = ANY_PREFIX.exec(line.text)?.[0] ?? "";
    return { from: line.from, to: line.from + old.length, insert: all ? "" : p };
  });
  return { changes };
}

// A fenced block around the selected lines, or an empty one at the caret.
export function codeBlock(state: EditorState): TransactionSpec {
  const r = state.selection.main;
  const from = state.doc.lineAt(r.from).from;
  const to = state.doc.lineAt(r.to).to;
  return {
    changes: [
      { from, insert: "```\n" },
      { from: to, insert: "\n```" },
    ],
    selection: EditorSelection.cursor(r.head + 4),
  };
}

// [selection](url) with the url selected for typing over.
export function link(state: EditorState): TransactionSpec {
  return state.changeByRange((r) => {
    const text = state.sliceDoc(r.from, r.to);
    const insert = `[${text}](url)`;
    const urlAt = r.from + text.length + 3;
    return { changes: { from: r.from, to: r.to, insert }, range: EditorSelection.range(urlAt, urlAt + 3) };
  });
}

// A rule on its own line below the caret's line.
export function horizontalRule(state: EditorState): TransactionSpec {
  const line = state.doc.lineAt(state.selection.main.head);
  const insert = line.text === "" ? "---\n" : "\n\n---\n";
  const at = line.text === "" ? line.from : line.to;
  return { changes: { from: at, insert }, selection: EditorSelection.cursor(at + insert.length) };
}

// The editor's own keys for the commonest marks (the menu's Format items carry no accelerator).
export const formatKeymap: readonly KeyBinding[] = [
  { key: "Mod-b", run: (v) => (v.dispatch(toggleInline(v.state, "bold")), true) },
  { key: "Mod-i", run: (v) => (v.dispatch(toggleInline(v.state, "italic")), true) },
];
