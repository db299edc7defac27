import { afterEach, describe, expect, it, vi } from "vitest";
import { call, Failure, invoke, LONG_CALL_LENGTH, plugin, setBridge } from "./ipc";

afterEach(() => setBridge(null));

// A stand-in bridge that records which road each call took.
function roads(answer: (name: string, args: unknown) => Promise<unknown> = () => Promise.resolve(null)) {
  const sent: { road: "message" | "body"; name: string; args: unknown }[] = [];
  const bridge = {
    invoke: vi.fn((name: string, args?: Record<string, unknown>) => {
      sent.push({ road: "message", name, args });
      return answer(name, args);
    }),
    post: vi.fn((name: string, args?: Record<string, unknown>) => {
      sent.push({ road: "body", name, args });
      return answer(name, args);
    }),
    listen: () => () => {},
  };
  setBridge(bridge);
  return { bridge, sent };
}

// Arguments that count exactly `length`: the object and its string one each, the key's and the
// string's characters.
function argsOfLength(length: number): Record<string, unknown> {
  return { body: "w".repeat(length - 2 - "body".length) };
}

describe("the road a call takes", () => {
  it.each([
    ["a small call", argsOfLength(100), "message"],
    ["a call of exactly the limit", argsOfLength(LONG_CALL_LENGTH), "message"],
    ["a call one past the limit", argsOfLength(LONG_CALL_LENGTH + 1), "body"],
    // Every string and key counts, however deep.
    ["many short strings past the limit", { words: Array.from({ length: 7000 }, () => ["abcdefghij"]) }, "body"],
    ["many keys past the limit", Object.fromEntries(Array.from({ length: 7000 }, (_, i) => [`key-${i}-padding`, 1])), "body"],
    ["numbers past the limit", { ids: Array.from({ length: 70_000 }, (_, i) => i) }, "body"],
    ["a few thousand numbers", { ids: Array.from({ length: 5_000 }, (_, i) => i) }, "message"],
    ["a long chapter", { args: { path: "a.md", body: "é ".repeat(300_000), meta: { title: "A" } } }, "body"],
  ] as const)("%s goes by the %s road with its arguments whole", async (_, args, road) => {
    const { sent } = roads();
    await call("write_document_cmd", args as never);
    expect(sent).toEqual([{ road, name: "write_document_cmd", args }]);
  });

  it("plugin commands and the untyped invoke choose the same way", async () => {
    const { sent } = roads();
    const long = argsOfLength(LONG_CALL_LENGTH + 1);
    await plugin("store|set", long);
    await invoke("log_event", {});
    expect(sent.map((s) => [s.road, s.name])).toEqual([
      ["body", "plugin:store|set"],
      ["message", "log_event"],
    ]);
  });

  it("a bridge without the body road takes every call as a message", async () => {
    const sent: string[] = [];
    setBridge({ invoke: (name) => (sent.push(name), Promise.resolve(1)), listen: () => () => {} });
    expect(await call("write_document_cmd", argsOfLength(LONG_CALL_LENGTH * 2) as never)).toBe(1);
    expect(sent).toEqual(["write_document_cmd"]);
  });

  it.each([
    [{ kind: "conflict", message: "the file changed", details: { actual: "h2" } }, "conflict", "the file changed"],
    ["invoke refused: malformed call", "plain", "invoke refused: malformed call"],
    [new TypeError("Load failed"), "internal", "Load failed"],
  ] as const)("a long call's rejection %j becomes a Failure", async (rejection, kind, message) => {
    roads(() => Promise.reject(rejection));
    const failed = await call("write_document_cmd", argsOfLength(LONG_CALL_LENGTH + 1) as never).catch((e: unknown) => e);
    expect(failed).toBeInstanceOf(Failure);
    expect(failed).toMatchObject({ kind, message });
  });
});
