// The shortcut the palette shows beside a command is the one that runs it in the application.
// A chord the native window binds (the menu's accelerators, the window's own keys) reaches the
// menu and never the page; any other chord reaches the page's shortcut table.
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { registerWriterCommands } from "./actions";
import { buildRegistry } from "./menu";
import { commands } from "./palette";
import { project } from "./project";
import { resetProjectMeta } from "./projectMeta";
import { closePlace, placeOpen, placeSection } from "./settingsPlace";
import { registerFindReplace } from "../views/FindReplace";
import { registerSettingsPlace } from "../views/SettingsPlace";

const source = (path: string) => readFileSync(new URL(`../../../app/shell/${path}`, import.meta.url), "utf8");

// A native accelerator ("CmdOrCtrl+Shift+F", GTK's "<Primary>comma") as the page's key table
// writes it ("Ctrl+Shift+F", "Ctrl+,").
function chord(modifiers: string[], key: string): string {
  const named: Record<string, string> = { comma: ",", period: ".", plus: "+" };
  const k = named[key] ?? (key.length === 1 ? key.toUpperCase() : key);
  return [...["Ctrl", "Alt", "Shift"].filter((m) => modifiers.includes(m)), k].join("+");
}

// Every chord the native side binds, with what it runs: a menu item's id, or the window's own.
function nativeBindings(): Map<string, string> {
  const bound = new Map<string, string>();
  for (const m of source("src/menu_model.cpp").matchAll(/\.item\("([\w.]+)",\s*"([^"]+)"\)/g)) {
    const parts = m[2]!.split("+");
    const mods = parts.slice(0, -1).map((p) => (p === "CmdOrCtrl" || p === "Cmd" ? "Ctrl" : p));
    bound.set(chord(mods, parts.at(-1)!), m[1]!);
  }
  const gtk = (accel: string) => {
    const mods = [...accel.matchAll(/<(\w+)>/g)].map((x) => ({ Primary: "Ctrl", Control: "Ctrl" })[x[1]!] ?? x[1]!);
    return chord(mods, accel.replace(/<\w+>/g, ""));
  };
  const shell = source("gtk/menu.cpp");
  for (const m of shell.matchAll(/\{StandardItem::\w+, "([\w-]+)", "[^"]*", "([^"]+)", true\}/g)) bound.set(gtk(m[2]!), `window.${m[1]}`);
  for (const m of shell.matchAll(/const char\* (\w+)_accels\[\] = \{"([^"]+)"/g)) bound.set(gtk(m[2]!), `window.${m[1]}`);
  return bound;
}

// Menu items that run a palette command of another id.
const SAME_ACTION: Record<string, string> = {
  "view.toggleHideChrome": "view.distractionFree",
  "app.openSettings": "settings.open",
};

registerWriterCommands();
registerSettingsPlace();
registerFindReplace();
const shown = commands.value.filter((c) => c.keys).map((c) => [c.id, c.keys!, !!c.local] as const);

describe("the palette's shortcuts", () => {
  const native = nativeBindings();

  it("are read from the native side", () => {
    expect(native.get("Ctrl+Shift+F")).toBe("view.cycleFocus");
    expect(native.get("Ctrl+,")).toBe("app.openSettings");
    expect(native.get("F11")).toBe("window.std-fullscreen");
    expect(native.get("Ctrl+Q")).toBe("window.quit");
    expect(shown.length).toBeGreaterThanOrEqual(12);
  });

  it.each(shown)("%s shows %s, the keys that run it", (id, keys, local) => {
    const bound = native.get(keys);
    if (bound) {
      expect(SAME_ACTION[bound] ?? bound, `${keys} runs the native ${bound}`).toBe(id);
    } else if (!local) {
      expect(commands.value.find((c) => c.keys === keys && !c.local)?.id, `${keys} in the page`).toBe(id);
    }
  });
});

describe("a menu item standing for a palette command", () => {
  afterEach(() => {
    setBridge(null);
    project.value = null;
    resetProjectMeta();
    closePlace();
  });

  // What a run leaves: the native calls it made and whether the settings sheet is showing.
  async function effect(run: () => unknown): Promise<unknown> {
    const calls: unknown[] = [];
    setBridge({
      invoke: async (name, args) => {
        calls.push({ name, args });
        if (name === "get_project_meta") {
          return { writing_mode: { distraction_free: false, focus: false, focus_unit: "off", typewriter: false, df_content_width: 680 } };
        }
        return null;
      },
      listen: () => () => undefined,
    });
    project.value = { root: "/p/Novel.velmora", name: "Novel" };
    resetProjectMeta();
    closePlace();
    await run();
    await new Promise((r) => setTimeout(r, 20));
    return { calls, place: [placeOpen.value, placeSection.value] };
  }

  it.each(Object.entries(SAME_ACTION))("%s does what %s does", async (menuId, paletteId) => {
    const registry = buildRegistry();
    const byMenu = await effect(() => registry.run(menuId));
    const command = commands.value.find((c) => c.id === paletteId)!;
    const byPalette = await effect(() => command.run());
    expect(byMenu).toEqual(byPalette);
    expect((byMenu as { calls: unknown[]; place: unknown[] }).calls.length + Number((byMenu as { place: boolean[] }).place[0])).toBeGreaterThan(0);
  });
});
