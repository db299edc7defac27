// The window's close: the shell asks first ("close-requested"), every open document is saved,
// then the page lets the window go. When a text could not be saved the writer decides, with
// the reason in front of them; nothing closes over unsaved words without that choice.
import { signal } from "@preact/signals";
import { on, plugin } from "../ipc";
import { saveAll } from "./editor";
import { showError } from "./errors";

export const closeProblem = signal<string | null>(null);
let closing = false;

export function followWindowClose(): void {
  on("close-requested", () => void closeRequested());
}

async function closeRequested(): Promise<void> {
  // The page is alive and answering: the shell's time limit no longer applies.
  await plugin("window|hold_close").catch(() => undefined);
  if (closing || closeProblem.value !== null) return;
  closing = true;
  try {
    const unsaved = await saveAll();
    if (unsaved === null) await closeWindow();
    else closeProblem.value = unsaved;
  } finally {
    closing = false;
  }
}

export async function closeWindow(): Promise<void> {
  closeProblem.value = null;
  await plugin("window|close").catch(showError);
}

// The writer keeps the window: the shell asks again at the next close (and a relaunch that
// asked for this close is off).
export function keepWindowOpen(): void {
  closeProblem.value = null;
  void plugin("window|keep_open").catch(() => undefined);
}
