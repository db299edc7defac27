import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { checkGrammar, grammarLanguage, grammarRanges, utf16Index } from "./grammar";

describe("grammar ranges", () => {
  it("turns code points into UTF-16 indices past characters outside the BMP", () => {
    const text = "😀 and the the end";
    expect(utf16Index(text, 0)).toBe(0);
    expect(utf16Index(text, 1)).toBe(2);
    expect(utf16Index(text, 99)).toBe(text.length);
    expect(grammarRanges(text, [{ start: 6, end: 13, original: "the the", suggestion: "the" }])).toEqual([
      { from: 7, to: 14, suggestion: "the" },
    ]);
  });
  it("offers a replacement only where the issue has one: a hint without one offers no deletion", () => {
    const text = "It was very unique, a apple.";
    expect(
      grammarRanges(text, [
        { start: 7, end: 18, original: "very unique", suggestion: "" },
        { start: 20, end: 21, original: "a", suggestion: "an" },
      ]),
    ).toEqual([
      { from: 7, to: 18, suggestion: null },
      { from: 20, to: 21, suggestion: "an" },
    ]);
  });
  it("drops issues whose text has changed since the check", () => {
    expect(grammarRanges("the cat", [{ start: 0, end: 7, original: "the the", suggestion: "the" }])).toEqual([]);
    expect(grammarRanges("x", [{ start: 0, end: 0, original: "", suggestion: "" }])).toEqual([]);
  });
  it("asks for a regional English", () => {
    expect(grammarLanguage("en", "es")).toBe("en-US");
    expect(grammarLanguage(null, "es")).toBe("es");
    expect(grammarLanguage("de-DE", "en")).toBe("de-DE");
  });
});

describe("grammar check", () => {
  afterEach(() => setBridge(null));
  const issue = { start: 0, end: 7, original: "the the", suggestion: "the" };
  it.each([
    [{ kind: "ready", using_system_java: true }, "the the end", ["lt_get_status", "check_grammar"], [issue]],
    [{ kind: "ready", using_system_java: true }, " \n", ["lt_get_status"], []],
    [{ kind: "stopped" }, "the the end", ["lt_get_status"], []],
    [{ kind: "not_installed" }, "the the end", ["lt_get_status"], []],
    [{ kind: "starting" }, "the the end", ["lt_get_status"], []],
  ])("sends the text only to a ready service (%j, %j)", async (status, text, calls, issues) => {
    const asked: string[] = [];
    let made = 0;
    setBridge({
      invoke: async (name: string, args?: Record<string, unknown>) => {
        asked.push(name);
        if (name === "check_grammar") expect(args).toEqual({ text: "the the end", lang: "en-US" });
        return name === "lt_get_status" ? status : [issue];
      },
      listen: () => () => undefined,
    });
    const checked = await checkGrammar(() => (made++, text), "en-US");
    expect(checked.issues).toEqual(issues);
    expect(asked).toEqual(calls);
    expect(made).toBe(status.kind === "ready" ? 1 : 0); // no long text made for nobody
  });
});
