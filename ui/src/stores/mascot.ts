// The mascot window's state, and the main window's side of it: the mascot learns the current
// document and passes its navigation instructions back, both through the shell's event plugin.
import { effect, signal } from "@preact/signals";
import { LOCALES, locale, t, type Locale } from "../i18n";
import { call, on, plugin, toFailure } from "../ipc";
import { argsFor, confirmAction, runAction, type Exec, type Pending, type Step } from "../lib/mascot-flow";
import { current } from "./editor";
import { setDistractionFree } from "./actions";
import { writingMode } from "./projectMeta";
import { openPlace } from "./settingsPlace";
import { project } from "./project";
import { openStatistics } from "./statistics";
import { showNotice } from "./menu";
import { theme, THEMES, type Theme } from "./settings";

export const mascotDocument = signal<string | null>(null);
export const pending = signal<Pending | null>(null);
export const lastResult = signal<{ text: string; failed: boolean } | null>(null);
export const busy = signal(false);

const exec: Exec = (name, args, confirmed) => call("mascot_execute_action", { name, args, confirmed });

function emit(event: string, payload: unknown): Promise<unknown> {
  return plugin("event|emit", { event, payload }).catch(() => undefined);
}

// A navigation the main window has been asked to carry out: its answer says what to show.
let awaiting: { navigate: string; summary: string } | null = null;

async function settle(step: Promise<Step>): Promise<void> {
  busy.value = true;
  try {
    const s = await step;
    pending.value = s.kind === "ask" ? s.pending : null;
    awaiting = null;
    if (s.kind === "done" && s.navigate) {
      // Only the main window knows whether it can do this (an open project, a built feature).
      lastResult.value = null;
      awaiting = { navigate: s.navigate, summary: s.summary };
      void emit("ui-mascot-navigate", { navigate: s.navigate, args: s.args });
    } else if (s.kind === "done") lastResult.value = { text: s.summary, failed: false };
    else if (s.kind === "noProject") lastResult.value = { text: t("mascot.noProject"), failed: true };
    else if (s.kind === "failed") lastResult.value = { text: s.message, failed: true };
    else lastResult.value = null;
  } catch (e) {
    lastResult.value = { text: toFailure(e).message, failed: true };
  } finally {
    busy.value = false;
  }
}

function noDocument(): Promise<void> {
  pending.value = null;
  lastResult.value = { text: t("mascot.noDocument"), failed: true };
  return Promise.resolve();
}

export function mascotRun(name: string): Promise<void> {
  if (name === "create_snapshot" && !mascotDocument.value) return noDocument();
  return settle(runAction(exec, name, argsFor(name, mascotDocument.value)));
}

export function mascotConfirm(): Promise<void> {
  const p = pending.value;
  if (!p) return Promise.resolve();
  // The document may have changed while the question stood: name the one open now.
  if (p.name === "create_snapshot" && !mascotDocument.value) return noDocument();
  const args = p.name === "create_snapshot" ? argsFor(p.name, mascotDocument.value) : p.args;
  return settle(confirmAction(exec, { ...p, args }));
}

export function mascotCancel(): void {
  pending.value = null;
}

// The mascot's page takes the writer's language and theme from the settings, but not the main
// window's opaque native background: the mascot's window stays see-through.
function applyLook(l: unknown, th: unknown): void {
  if (typeof l === "string" && (LOCALES as string[]).includes(l)) {
    locale.value = l as Locale;
    if (typeof document !== "undefined") document.documentElement.lang = l;
  }
  if (typeof th === "string" && (THEMES as string[]).includes(th) && typeof document !== "undefined") {
    document.documentElement.dataset.theme = th as Theme;
  }
}

export async function startMascotWindow(): Promise<void> {
  if (typeof document !== "undefined") document.documentElement.dataset.window = "mascot";
  followMainWindow();
  try {
    const [l, th] = await Promise.all([
      plugin<unknown>("store|get", { key: "ui.locale" }),
      plugin<unknown>("store|get", { key: "ui.theme" }),
    ]);
    applyLook(l, th);
  } catch {
    // The defaults stand; the main window's look arrives with its answer to the hello.
  }
}

// Mascot window: follows the main window's current document, language and theme, and learns
// how its navigations went.
export function followMainWindow(): void {
  on("ui-current-document", (p) => (mascotDocument.value = p?.ulid ?? null));
  on("ui-mascot-look", (p) => applyLook(p?.locale, p?.theme));
  on("ui-mascot-navigated", (p) => {
    if (!awaiting || p?.navigate !== awaiting.navigate) return;
    const { summary } = awaiting;
    awaiting = null;
    if (p.outcome === "done") lastResult.value = { text: summary, failed: false };
    else lastResult.value = { text: t(p.outcome === "noProject" ? "mascot.noProject" : "menu.notAvailable"), failed: true };
  });
  void emit("ui-mascot-hello", null);
}

type Navigated = "done" | "noProject" | "notAvailable";

function carryOut(navigate: unknown): Navigated {
  switch (navigate) {
    case "settings":
      openPlace();
      return "done";
    case "statistics":
      if (!project.value) return "noProject";
      openStatistics();
      return "done";
    case "distractionFree":
      if (!project.value) return "noProject";
      void setDistractionFree(!writingMode.value.distraction_free);
      return "done";
    default:
      return "notAvailable";
  }
}

// Main window: tells the mascot which document is open and how the interface looks, and
// carries out its instructions, answering how each went.
export function followMascot(): void {
  effect(() => void emit("ui-current-document", { ulid: current.value?.ulid ?? null }));
  effect(() => void emit("ui-mascot-look", { locale: locale.value, theme: theme.value }));
  on("ui-mascot-hello", () => {
    void emit("ui-current-document", { ulid: current.peek()?.ulid ?? null });
    void emit("ui-mascot-look", { locale: locale.peek(), theme: theme.peek() });
  });
  on("ui-mascot-navigate", (p) => {
    const outcome = carryOut(p?.navigate);
    if (outcome === "noProject") showNotice(t("menu.noProject"));
    else if (outcome === "notAvailable") showNotice(t("menu.notAvailable"));
    void emit("ui-mascot-navigated", { navigate: p?.navigate ?? "", outcome });
  });
}
