// The mascot window's state, and the main window's side of it: the mascot learns the current
// document and passes its navigation instructions back, both through the shell's event plugin.
import { effect, signal } from "@preact/signals";
import { t } from "../i18n";
import { call, on, plugin, toFailure } from "../ipc";
import { argsFor, confirmAction, runAction, type Exec, type Pending, type Step } from "../lib/mascot-flow";
import { current } from "./editor";
import { setDistractionFree } from "./actions";
import { settingsOpen, writingMode } from "./projectMeta";
import { project } from "./project";
import { openStatistics } from "./statistics";
import { showNotice } from "./menu";

export const mascotDocument = signal<string | null>(null);
export const pending = signal<Pending | null>(null);
export const lastResult = signal<{ text: string; failed: boolean } | null>(null);
export const busy = signal(false);

const exec: Exec = (name, args, confirmed) => call("mascot_execute_action", { name, args, confirmed });

function emit(event: string, payload: unknown): Promise<unknown> {
  return plugin("event|emit", { event, payload }).catch(() => undefined);
}

async function settle(step: Promise<Step>): Promise<void> {
  busy.value = true;
  try {
    const s = await step;
    pending.value = s.kind === "ask" ? s.pending : null;
    if (s.kind === "done") {
      lastResult.value = { text: s.summary, failed: false };
      if (s.navigate) void emit("ui-mascot-navigate", { navigate: s.navigate, args: s.args });
    } else if (s.kind === "noProject") lastResult.value = { text: t("mascot.noProject"), failed: true };
    else if (s.kind === "failed") lastResult.value = { text: s.message, failed: true };
    else lastResult.value = null;
  } catch (e) {
    lastResult.value = { text: toFailure(e).message, failed: true };
  } finally {
    busy.value = false;
  }
}

export function mascotRun(name: string): Promise<void> {
  return settle(runAction(exec, name, argsFor(name, mascotDocument.value)));
}

export function mascotConfirm(): Promise<void> {
  const p = pending.value;
  if (!p) return Promise.resolve();
  // The document may have changed while the question stood: name the one open now.
  const args = p.name === "create_snapshot" ? argsFor(p.name, mascotDocument.value) : p.args;
  return settle(confirmAction(exec, { ...p, args }));
}

export function mascotCancel(): void {
  pending.value = null;
}

// Mascot window: follows the main window's current document.
export function followMainWindow(): void {
  on("ui-current-document", (p) => (mascotDocument.value = p?.ulid ?? null));
  void emit("ui-mascot-hello", null);
}

// Main window: tells the mascot which document is open, and carries out its instructions.
export function followMascot(): void {
  effect(() => void emit("ui-current-document", { ulid: current.value?.ulid ?? null }));
  on("ui-mascot-hello", () => void emit("ui-current-document", { ulid: current.peek()?.ulid ?? null }));
  on("ui-mascot-navigate", (p) => {
    switch (p?.navigate) {
      case "settings":
        if (project.value) settingsOpen.value = true;
        else showNotice(t("menu.noProject"));
        return;
      case "statistics":
        if (project.value) openStatistics();
        else showNotice(t("menu.noProject"));
        return;
      case "distractionFree":
        if (project.value) void setDistractionFree(!writingMode.value.distraction_free);
        else showNotice(t("menu.noProject"));
        return;
      default:
        showNotice(t("menu.notAvailable"));
    }
  });
}
