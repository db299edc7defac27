import { afterEach, describe, expect, it, vi } from "vitest";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import { highlightKeyOf, highlights, noHighlights, readHighlights } from "./highlights";
import { buildRegistry, followMenu, followPopupMenu, nextFocus, notice, runMenuId } from "./menu";
import { registerCommand } from "./palette";
import { placeOpen } from "./settingsPlace";

// Whether a modal dialog holds the keyboard, as the dialogs' own stack would answer.
const dialog = vi.hoisted(() => ({ shown: false }));
vi.mock("../lib/modal-focus", async (original) => ({
  ...(await original<typeof import("../lib/modal-focus")>()),
  modalShown: () => dialog.shown,
}));

function nativeSide(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: { name: string; args: Record<string, unknown> }[] = [];
  const handlers = new Map<string, ((p: unknown) => void)[]>();
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push({ name, args });
      const answer = answers[name];
      if (!answer) throw `unexpected ${name}`;
      return answer(args);
    },
    listen: (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => undefined;
    },
  });
  const emit = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  return { calls, emit };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  dialog.shown = false;
  setBridge(null);
  locale.value = "en";
  highlights.value = noHighlights();
  notice.value = null;
});

describe("highlight flags", () => {
  it.each([
    ["tools.repetitionHighlight", "repetition"],
    ["tools.structureIngOpenerHighlight", "structureIngOpener"],
    ["tools.multipleSpacesHighlight", "multipleSpaces"],
    ["tools.statistics", null],
    ["tools.fooHighlight", null],
  ] as const)("%s is the flag %s", (id, key) => {
    expect(highlightKeyOf(id)).toBe(key);
  });

  it("reads only true booleans from what was stored", () => {
    const f = readHighlights({ rhyme: true, adverb: "true", bogus: true });
    expect(f.rhyme).toBe(true);
    expect(f.adverb).toBe(false);
    expect(Object.keys(f)).toHaveLength(14);
    expect(readHighlights(null)).toEqual(noHighlights());
  });
});

describe("the menu in the interface", () => {
  it("has an entry for every item the native menu sends", () => {
    expect(buildRegistry().missing()).toEqual([]);
  });

  it("pushes the language and stored flags at start and again on a change, and answers the items", async () => {
    const stored: Record<string, unknown> = { "ui.highlights": { adverb: true } };
    const n = nativeSide({
      "plugin:store|get": (a) => stored[a.key as string] ?? null,
      "plugin:store|set": (a) => void (stored[a.key as string] = a.value),
      menu_set_locale: () => null,
      menu_set_highlight_checks: () => null,
    });
    await followMenu();
    const pushes = () => n.calls.filter((c) => c.name === "menu_set_locale").map((c) => c.args);
    expect(pushes()).toEqual([{ lang: "en", ...noHighlights(), adverb: true }]);

    locale.value = "es";
    expect(pushes().at(-1)).toMatchObject({ lang: "es", adverb: true });

    // A check item flips its flag, stores it and sends the marks back.
    n.emit("menu-invoke", "tools.rhymeHighlight");
    await settle();
    expect(stored["ui.highlights"]).toMatchObject({ rhyme: true, adverb: true });
    expect(n.calls.filter((c) => c.name === "menu_set_highlight_checks").at(-1)?.args).toMatchObject({ rhyme: true, adverb: true, gerund: false });
    expect(pushes()).toHaveLength(2); // a mark alone never rebuilds the menu

    // An unbuilt feature says so, in the interface's language.
    n.emit("menu-invoke", "app.compile");
    await settle();
    expect(notice.value).toBe("Todavía no está disponible.");
  });

  it.each([
    ["view.toggleHideChrome"], ["view.toggleInspector"], ["view.cycleFocus"], ["binder.newDocument"],
  ])("%s without a project asks for one", async (id) => {
    nativeSide({});
    await runMenuId(buildRegistry(), id);
    expect(notice.value).toBe("Open a project first.");
  });

  it("Settings… opens the settings place, which needs no project, as the top bar's button does", async () => {
    nativeSide({});
    placeOpen.value = false;
    await runMenuId(buildRegistry(), "app.openSettings");
    expect(notice.value).toBe(null);
    expect(placeOpen.value).toBe(true);
    placeOpen.value = false;
  });

  it("cycles the focus mode off, sentence, paragraph", () => {
    expect(["off", "sentence", "paragraph"].map(nextFocus)).toEqual(["sentence", "paragraph", "off"]);
  });

  it("hands an id of its own to the palette's command of that id", async () => {
    nativeSide({});
    let ran = 0;
    registerCommand({ id: "x.fromPalette", title: () => "x", run: () => (ran += 1) });
    await runMenuId(buildRegistry(), "x.fromPalette");
    expect(ran).toBe(1);
    expect(notice.value).toBe(null);
    await runMenuId(buildRegistry(), "x.nowhere");
    expect(notice.value).toBe("Not available yet.");
  });

  it.each([["editor.bold"], ["editor.undo"], ["editor.redo"]])("%s without an open document asks for one instead of doing nothing", async (id) => {
    nativeSide({});
    notice.value = null;
    await runMenuId(buildRegistry(), id);
    expect(notice.value).toBe("Open a document first.");
  });

  it.each([
    ["a dialog holds the keyboard", () => void (dialog.shown = true), () => void (dialog.shown = false)],
    ["the settings sheet is shown", () => void (placeOpen.value = true), () => void (placeOpen.value = false)],
  ])("lets the menu's items wait while %s, and puts a check item's mark back", async (_what, show, hide) => {
    const stored: Record<string, unknown> = {};
    const n = nativeSide({
      "plugin:store|get": () => null,
      "plugin:store|set": (a) => void (stored[a.key as string] = a.value),
      menu_set_locale: () => null,
      menu_set_highlight_checks: () => null,
    });
    await followMenu();
    placeOpen.value = false;
    const checks = () => n.calls.filter((c) => c.name === "menu_set_highlight_checks").map((c) => c.args);

    show();
    const sheet = placeOpen.value;
    for (const id of ["app.openSettings", "app.compile", "editor.undo", "binder.newDocument", "x.nowhere"]) n.emit("menu-invoke", id);
    n.emit("menu-invoke", "tools.rhymeHighlight");
    await settle();
    expect(placeOpen.value).toBe(sheet);
    expect(notice.value).toBe(null);
    expect(highlights.value.rhyme).toBe(false);
    expect(stored).toEqual({});
    // The shell flipped the item's mark as it sent the id: it is put back to the flag's value.
    expect(checks()).toEqual([expect.objectContaining({ rhyme: false })]);

    // Once it is gone the same items act again.
    hide();
    n.emit("menu-invoke", "tools.rhymeHighlight");
    n.emit("menu-invoke", "app.openSettings");
    await settle();
    expect(placeOpen.value).toBe(true);
    expect(highlights.value.rhyme).toBe(true);
    placeOpen.value = false;
  });
});

describe("the menu with a popup window in front", () => {
  // The shell sends the items to the popup's page, which has only its own editor's history and
  // formatting: the others do nothing there (no notice, no call, nothing opened), and behind
  // the popup's own dialog its items wait as the main window's do.
  it("does nothing for the items it lacks, and lets its own wait behind its dialog", async () => {
    const n = nativeSide({});
    placeOpen.value = false;
    const stop = followPopupMenu();
    for (const id of ["app.openSettings", "editor.addComment", "view.toggleInspector", "view.toggleSearch", "app.closeProject", "app.compile", "tools.rhymeHighlight", "x.nowhere"]) {
      n.emit("menu-invoke", id);
    }
    dialog.shown = true;
    for (const id of ["editor.undo", "editor.bold", "view.toggleHideChrome"]) n.emit("menu-invoke", id);
    await settle();
    stop();
    expect(n.calls).toEqual([]);
    expect(notice.value).toBe(null);
    expect(placeOpen.value).toBe(false);
    expect(highlights.value.rhyme).toBe(false);
  });
});

describe("the highlights with a popup window open", () => {
  type Bridge = Parameters<typeof setBridge>[0];
  // The main window's page and a popup's, each with modules of its own, on one shell: its store
  // and its events, which reach every page.
  async function pages(stored: Record<string, unknown>) {
    const listeners = new Map<string, Set<(p: unknown) => void>>();
    const bridge = (): Bridge => ({
      invoke: async (name, args = {}) => {
        const a = args as Record<string, unknown>;
        if (name === "plugin:store|get") return stored[a.key as string] ?? null;
        if (name === "plugin:store|set") stored[a.key as string] = a.value;
        if (name === "plugin:event|emit") setTimeout(() => listeners.get(a.event as string)?.forEach((h) => h(a.payload)), 0);
        return null;
      },
      listen: (event, h) => {
        const set = listeners.get(event) ?? new Set();
        listeners.set(event, set.add(h));
        return () => void set.delete(h);
      },
    });
    const page = async () => {
      vi.resetModules();
      const m = { ipc: await import("../ipc"), menu: await import("./menu"), highlights: await import("./highlights") };
      m.ipc.setBridge(bridge());
      return m;
    };
    const main = await page();
    const popup = await page();
    await main.menu.followMenu();
    const stops = [popup.menu.followPopupMenu(), popup.menu.followHighlights()];
    // A check item as the shell sends it: to every page.
    const check = (id: string) => listeners.get("menu-invoke")?.forEach((h) => h(id));
    return { main, popup, check, stop: () => stops.forEach((s) => s()) };
  }
  async function until(what: () => boolean) {
    for (let i = 0; i < 100 && !what(); i++) await settle();
  }
  afterEach(() => vi.unstubAllGlobals());

  it("shows in the popup's editor the flags stored, then each one switched from a menu bar", async () => {
    const stored: Record<string, unknown> = { "ui.highlights": { adverb: true } };
    const p = await pages(stored);
    await until(() => p.popup.highlights.highlights.value.adverb);
    expect(p.popup.highlights.highlights.value).toEqual({ ...noHighlights(), adverb: true });
    p.check("tools.rhymeHighlight");
    const both = { ...noHighlights(), adverb: true, rhyme: true };
    await until(() => p.popup.highlights.highlights.value.rhyme);
    expect(p.popup.highlights.highlights.value).toEqual(both);
    expect(p.main.highlights.highlights.value).toEqual(both);
    expect(stored["ui.highlights"]).toEqual(both);
    p.stop();
  });

  // Whether a check item switches its flag while the main window shows a dialog: only the main
  // window in front holds it behind that dialog.
  it.each([
    ["the popup in front", false, true],
    ["the main window in front", true, false],
  ])("with a dialog in the main window and %s", async (_front, mainInFront, switched) => {
    const stored: Record<string, unknown> = {};
    const p = await pages(stored);
    vi.stubGlobal("document", { hasFocus: () => mainInFront });
    dialog.shown = true;
    p.check("tools.gerundHighlight");
    await until(() => p.popup.highlights.highlights.value.gerund);
    for (const page of [p.main, p.popup]) expect(page.highlights.highlights.value.gerund).toBe(switched);
    expect(stored["ui.highlights"] !== undefined).toBe(switched);
    p.stop();
  });
});
