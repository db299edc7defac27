import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markers } from "./markers";

describe("markers", () => {
  const doc = "She said <!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna--> hello <!--c:7-->there.";
  const state = () => EditorState.create({ doc, extensions: [markers] });
  it.each([
    ["typing inside a marker", { from: doc.indexOf("Anna"), insert: "X" }],
    ["deleting part of a marker", { from: doc.indexOf("wl:"), to: doc.indexOf("|") }],
  ])("%s leaves it whole", (_name, change) => {
    const after = state().update({ changes: change }).state.doc.toString();
    expect(after).toContain("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna-->");
  });
  it("typing right before and after a marker is kept", () => {
    const at = doc.indexOf("<!--c:7-->");
    const end = at + "<!--c:7-->".length;
    const after = state().update({ changes: [{ from: at, insert: "A" }, { from: end, insert: "Z" }] }).state.doc.toString();
    expect(after).toContain("A<!--c:7-->Z");
  });
  it("a deletion across a marker keeps the marker and removes the words", () => {
    const from = doc.indexOf("said");
    const to = doc.indexOf("hello") + 5;
    const after = state().update({ changes: { from, to } }).state.doc.toString();
    expect(after).toContain("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna-->");
    expect(after).not.toContain("hello");
    expect(after).toContain("<!--c:7-->");
  });
});
