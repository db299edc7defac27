// The main window's view modes toggled from the View menu. They show on the document element as
// data attributes, which the modes' stylesheet (views/modes.css) follows.
import { effect, signal } from "@preact/signals";

export type FocusMode = "off" | "sentence" | "paragraph";
const FOCUS_CYCLE: FocusMode[] = ["off", "sentence", "paragraph"];

export const distractionFree = signal(false);
export const inspectorHidden = signal(false);
export const focusMode = signal<FocusMode>("off");
export const typewriter = signal(false);

export function nextFocus(m: FocusMode): FocusMode {
  return FOCUS_CYCLE[(FOCUS_CYCLE.indexOf(m) + 1) % FOCUS_CYCLE.length]!;
}

export function followModes(): void {
  effect(() => {
    const d = document.documentElement.dataset;
    d.distractionFree = String(distractionFree.value);
    d.inspectorHidden = String(inspectorHidden.value);
    d.focusMode = focusMode.value;
    d.typewriter = String(typewriter.value);
  });
}
