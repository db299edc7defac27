import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import { MENU_ITEM_IDS, MenuRegistry } from "./menu-actions";

// The ids the native menu sends: its label table's entries, less the six submenu titles.
function nativeIds(): string[] {
  const text = readFileSync(new URL("../../../app/shell/src/menu_model.cpp", import.meta.url), "utf8");
  const ids = new Set<string>();
  for (const m of text.matchAll(/"((?:app|binder|editor|view|help|tools)\.[A-Za-z0-9]+)"/g)) ids.add(m[1]!);
  return [...ids];
}

describe("the menu registry", () => {
  it("knows every id the native menu sends, and no other", () => {
    const native = nativeIds();
    expect(native.length).toBe(50);
    expect([...MENU_ITEM_IDS].sort()).toEqual(native.sort());
  });

  it("runs actions, marks unbuilt ones and reports failures", async () => {
    const failed = vi.fn();
    const r = new MenuRegistry(failed);
    const ran = vi.fn();
    r.register("editor.bold", ran);
    r.register("app.compile", null);
    r.register("app.about", () => Promise.reject(new Error("boom")));
    expect(await r.run("editor.bold")).toBe("ran");
    expect(ran).toHaveBeenCalledOnce();
    expect(await r.run("app.compile")).toBe("unavailable");
    expect(await r.run("nothing.here")).toBe("unknown");
    expect(await r.run("app.about")).toBe("failed");
    expect(failed).toHaveBeenCalledWith(new Error("boom"));
    expect(r.missing()).toHaveLength(MENU_ITEM_IDS.length - 3);
  });
});
