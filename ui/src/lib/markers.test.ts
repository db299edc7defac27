import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { heldMarkers, markerRanges, markers } from "./markers";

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

// The markers the state keeps along the edits are always those a scan of the whole text finds.
describe("markers kept along the edits", () => {
  const held = (st: EditorState) => heldMarkers(st);
  const scanned = (st: EditorState) => markerRanges(st.doc.toString());
  const start = "One <!--c:A-->two<!--/c:A--> three.\n\nFour <!--align:center--> five\n<!--wl:X|\nlong-->six";
  const at = (s: string) => start.indexOf(s);

  it.each([
    ["typing in plain words", { from: at("three"), insert: "big " }],
    ["typing between two lines", { from: at("\n\nFour"), insert: "\nmore" }],
    ["typing into a marker that spans lines", { from: at("long"), insert: "er " }],
    ["completing a marker by hand", { from: at(" five"), insert: "<!--c:B" }],
    ["closing it later in the line", { from: at("five") + 4, insert: "-->" }],
    ["removing a marker's opening", { from: at("<!--align"), to: at("<!--align") + 4 }],
    ["removing a line that holds a marker", { from: at("Four"), to: at(" five") + 5 }],
    ["splitting a marker's closing", { from: at("-->six") + 1, insert: " " }],
    ["joining text into a marker's opening", { from: at("<!--c:A") + 2, to: at("<!--c:A") + 3 }],
    ["pasting many markers", { from: 0, insert: "<!--c:Z-->x<!--/c:Z-->\n".repeat(5) }],
  ])("%s", (_name, change) => {
    // Past the guard, so that the kept ranges meet every kind of edit.
    const after = EditorState.create({ doc: start, extensions: [markers] }).update({ changes: change, filter: false }).state;
    expect(held(after)).toEqual(scanned(after));
  });

  it("stays equal to a scan over a long run of random edits", () => {
    const pieces = ["a", " ", " ", "\n", "<", "!", "-", "-", ">", "<!--", "-->", "c:", "wl:", "/", "<!--c:Q-->", "word "];
    let seed = 7;
    const rand = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
    let st = EditorState.create({ doc: start, extensions: [markers] });
    for (let i = 0; i < 3000; i++) {
      const len = st.doc.length;
      const from = rand(len + 1);
      const to = Math.min(len, from + (rand(4) === 0 ? rand(8) : 0));
      const insert = rand(3) === 0 ? "" : pieces[rand(pieces.length)]!;
      st = st.update({ changes: { from, to, insert }, filter: i % 2 === 0 }).state;
      expect(held(st)).toEqual(scanned(st));
    }
  });
});
