import { describe, expect, it } from "vitest";
import { EditorState, type ChangeSpec } from "@codemirror/state";
import { anchorDecorations } from "./comment-marks";
import { touchesMarkers } from "./markers";

type Seen = { from: number; to: number; what: string };

function seen(text: string, resolved: string[] = [], chosen: string | null = null): Seen[] {
  const out: Seen[] = [];
  anchorDecorations(text, (id) => resolved.includes(id), chosen).between(0, text.length, (from, to, d) => {
    // A sign is a widget, a passage a mark with its class; the closing marker is replaced by nothing.
    const drawn = d as unknown as { widget: unknown; attrs?: { class?: string } };
    out.push({ from, to, what: drawn.widget ? "sign" : drawn.attrs?.class ?? "hidden" });
  });
  return out;
}

describe("the editor's comment highlights", () => {
  it("puts a sign for the opening marker, marks the passage and hides the closing marker", () => {
    const text = "a <!--c:A-->bc<!--/c:A--> d";
    expect(seen(text)).toEqual([
      { from: 2, to: 12, what: "sign" },
      { from: 12, to: 14, what: "cm-comment" },
      { from: 14, to: 25, what: "hidden" },
    ]);
  });
  it("shows resolved and chosen comments apart", () => {
    const text = "<!--c:A-->x<!--/c:A--><!--c:B-->y<!--/c:B-->";
    const classes = seen(text, ["A"], "B").filter((s) => s.what.startsWith("cm-comment")).map((s) => s.what);
    expect(classes).toEqual(["cm-comment cm-comment-resolved", "cm-comment cm-comment-active"]);
  });
  it("takes nested and overlapping anchors, and an emptied passage keeps its sign", () => {
    const nested = "<!--c:A-->one <!--c:B-->two<!--/c:B--> three<!--/c:A-->";
    expect(seen(nested).filter((s) => s.what === "sign")).toHaveLength(2);
    const overlapping = "<!--c:A-->a <!--c:B-->b<!--/c:A--> c<!--/c:B-->";
    expect(seen(overlapping).filter((s) => s.what === "cm-comment")).toHaveLength(2);
    expect(seen("<!--c:A--><!--/c:A-->").map((s) => s.what)).toEqual(["sign", "hidden"]);
  });
});

// The highlights are shifted along an edit that touches no marker's line, and found again after
// one that does: either way they are those of the new text.
describe("the comment highlights along the edits", () => {
  const text = "Intro.\n<!--c:A-->first line\nsecond line\nthird<!--/c:A--> end.\nOutro.";
  const mapped = (change: ChangeSpec) => {
    const tr = EditorState.create({ doc: text }).update({ changes: change, filter: false });
    const after = tr.state.doc.toString();
    const kept: Seen[] = [];
    const deco = touchesMarkers(tr) ? anchorDecorations(after, () => false, null) : anchorDecorations(text, () => false, null).map(tr.changes);
    deco.between(0, after.length, (from, to, d) => {
      const drawn = d as unknown as { widget: unknown; attrs?: { class?: string } };
      kept.push({ from, to, what: drawn.widget ? "sign" : drawn.attrs?.class ?? "hidden" });
    });
    return { kept, after };
  };
  it.each([
    ["typing inside the passage, on a line of its own", { from: text.indexOf("second") + 6, insert: " more" }],
    ["emptying that line", { from: text.indexOf("second"), to: text.indexOf("second") + 11 }],
    ["typing before the passage", { from: 0, insert: "Oh. " }],
    ["typing after it", { from: text.indexOf("Outro"), insert: "So. " }],
    ["typing at the passage's start", { from: text.indexOf("first"), insert: "X" }],
    ["typing at its end", { from: text.indexOf("<!--/c:A"), insert: "Y" }],
    ["breaking the closing marker", { from: text.indexOf("<!--/c:A") + 2, insert: " " }],
    ["joining lines into the passage", { from: text.indexOf("\nsecond"), to: text.indexOf("\nsecond") + 1 }],
  ])("%s", (_name, change) => {
    const { kept, after } = mapped(change);
    expect(kept).toEqual(seen(after));
  });
});
