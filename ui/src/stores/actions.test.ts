// The page's shortcuts: a command's keys act wherever the focus is, except those of a command
// whose keys belong to its place (the binder's Delete in a text field deletes a character).
import { describe, expect, it } from "vitest";
import { onGlobalKey } from "./actions";
import { registerCommand } from "./palette";

const press = (key: string, ctrl = false) => {
  const e = { key, ctrlKey: ctrl, metaKey: false, altKey: false, shiftKey: false, defaultPrevented: false, prevented: false, preventDefault() { this.prevented = true; } };
  onGlobalKey(e as unknown as KeyboardEvent);
  return e.prevented;
};

describe("the page's shortcuts", () => {
  it("run a command's keys, but not those that act only in their place", () => {
    const ran: string[] = [];
    registerCommand({ id: "test.page", title: () => "page", keys: "Ctrl+J", run: () => ran.push("page") });
    registerCommand({ id: "test.local", title: () => "local", keys: "Delete", local: true, run: () => ran.push("local") });
    expect(press("Delete")).toBe(false);
    expect(press("j", true)).toBe(true);
    expect(ran).toEqual(["page"]);
  });
});
