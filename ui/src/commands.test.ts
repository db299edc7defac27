import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { COMMAND_KEYS } from "./commands";

// The native table: {"name", {"key", …}, …} lines of app/core/src/command_table.cpp.
function nativeTable(): Map<string, string[]> {
  const text = readFileSync(new URL("../../app/core/src/command_table.cpp", import.meta.url), "utf8");
  const table = new Map<string, string[]>();
  for (const m of text.matchAll(/\{"([a-z0-9_:|]+)", \{([^}]*)\}/g)) {
    const keys = [...m[2]!.matchAll(/"([^"]+)"/g)].map((k) => k[1]!);
    table.set(m[1]!, keys);
  }
  return table;
}

describe("the typed command table", () => {
  const table = nativeTable();
  it("reads the native table", () => {
    expect(table.size).toBeGreaterThan(150);
    expect(table.get("move_node")).toEqual(["ulid", "newParentUlid", "newOrder"]);
  });
  it.each(Object.entries(COMMAND_KEYS))("%s is native with the same argument keys", (name, keys) => {
    expect(table.has(name), `${name} is not in the native command table`).toBe(true);
    expect(table.get(name)).toEqual([...keys]);
  });
});
