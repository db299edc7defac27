// The mascot window and the main window talking through the event plugin, both in this one
// page: the bridge hands every emitted event to every listener, as the shell does.
import { afterEach, describe, expect, it } from "vitest";
import { locale } from "../i18n";
import { setBridge } from "../ipc";
import type { MascotOutcome } from "../commands";
import { project } from "./openProject";
import { placeOpen } from "./settingsPlace";
import {
  followMainWindow, followMascot, lastResult, mascotConfirm, mascotDocument, mascotRun, pending, startMascotWindow,
} from "./mascot";

// mascot_execute_action as the native side answers it.
function nativeAction(name: string, args: Record<string, unknown>, confirmed: boolean): MascotOutcome {
  const asks: Record<string, string> = {
    ambient_sounds_play: "Play the current ambient-sounds mix",
    create_snapshot: "Save a snapshot of the current document",
  };
  if (asks[name] && !confirmed) return { kind: "needsConfirmation", action_name: name, summary: asks[name]! };
  switch (name) {
    case "word_count":
      return { kind: "ok", summary: "3 words across 1 document", data: { word_count: 3, document_count: 1 } };
    case "open_settings":
      return { kind: "ok", summary: "Open Settings", data: { navigate: "settings", args } };
    case "open_compile_panel":
      return { kind: "ok", summary: "Open compile panel (the project)", data: { navigate: "compile", args } };
    case "open_statistics_panel":
      return { kind: "ok", summary: "Opening statistics panel.", data: { navigate: "statistics" } };
    case "ambient_sounds_play":
      return { kind: "ok", summary: "Playing ambient sounds.", data: { navigate: "ambientSoundsPlay" } };
    case "create_snapshot":
      return { kind: "ok", summary: "Snapshot saved (01HSNAPSHOT00000)", data: { snapshot_id: "01HSNAPSHOT00000XYZ" } };
    default:
      return { kind: "unknownAction", name };
  }
}

function windows(stored: Record<string, unknown> = {}) {
  const calls: string[] = [];
  const events: [string, unknown][] = [];
  const handlers = new Map<string, ((p: unknown) => void)[]>();
  setBridge({
    invoke: async (name, args = {}) => {
      calls.push(name);
      if (name === "plugin:event|emit") {
        const { event, payload } = args as { event: string; payload: unknown };
        events.push([event, payload]);
        queueMicrotask(() => (handlers.get(event) ?? []).forEach((h) => h(payload)));
        return null;
      }
      if (name === "plugin:store|get") return stored[args.key as string] ?? null;
      if (name === "mascot_execute_action") {
        const a = args as { name: string; args: Record<string, unknown>; confirmed: boolean };
        return nativeAction(a.name, a.args, a.confirmed);
      }
      return null;
    },
    listen: (event, handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => undefined;
    },
  });
  const deliver = (event: string, payload: unknown) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  return { calls, events, deliver };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

afterEach(() => {
  setBridge(null);
  locale.value = "en";
  project.value = null;
  placeOpen.value = false;
  lastResult.value = null;
  pending.value = null;
  mascotDocument.value = null;
});

describe("the mascot window", () => {
  it("takes the writer's language without giving its see-through window an opaque background", async () => {
    const w = windows({ "ui.locale": "es", "ui.theme": "dark" });
    await startMascotWindow();
    expect(locale.value).toBe("es");
    expect(w.calls).not.toContain("set_webview_background_cmd");
  });

  it("says an action worked only when the main window could carry it out", async () => {
    windows();
    followMascot();
    followMainWindow();
    const shown = async (run: () => Promise<void>) => {
      await run();
      await settle();
      await settle();
      return lastResult.value;
    };
    // No project: the statistics panel cannot open.
    expect(await shown(() => mascotRun("open_statistics_panel"))).toEqual({ text: "Open a project first.", failed: true });
    // Nothing plays ambient sounds in this interface: the mascot must not claim it does.
    await mascotRun("ambient_sounds_play");
    expect(await shown(() => mascotConfirm())).toEqual({ text: "Not available yet.", failed: true });
    expect(await shown(() => mascotRun("open_compile_panel"))).toEqual({ text: "Not available yet.", failed: true });
    // The settings need no project: they open and the mascot says so.
    expect(await shown(() => mascotRun("open_settings"))).toEqual({ text: "Open Settings", failed: false });
    expect(placeOpen.value).toBe(true);
    // Counting needs no main window.
    expect(await shown(() => mascotRun("word_count"))).toEqual({ text: "3 words across 1 document", failed: false });
  });

  it("speaks the writer's language, questions and answers alike", async () => {
    windows();
    followMascot();
    followMainWindow();
    locale.value = "es";
    await mascotRun("word_count");
    expect(lastResult.value).toEqual({ text: "3 palabras en 1 documento", failed: false });
    // Without a document there is nothing to ask about.
    await mascotRun("create_snapshot");
    expect(pending.value).toBe(null);
    expect(lastResult.value).toEqual({ text: "Abre primero un documento.", failed: true });
    mascotDocument.value = "01HDOC";
    await mascotRun("create_snapshot");
    expect(pending.value?.summary).toBe("Guardar una instantánea del documento actual");
    await mascotConfirm();
    expect(lastResult.value).toEqual({ text: "Instantánea guardada (01HSNAPSHOT00000)", failed: false });
  });

  it("follows the main window's language and theme when the writer changes them", async () => {
    const w = windows();
    followMascot();
    locale.value = "es";
    await settle();
    expect(w.events).toContainEqual(["ui-mascot-look", { locale: "es", theme: "light" }]);
    // The mascot's side takes a look the main window sends.
    followMainWindow();
    w.deliver("ui-mascot-look", { locale: "en", theme: "dark" });
    expect(locale.value).toBe("en");
  });
});
