// The open project, alone: the stores that only read it (the popups, the project's metadata)
// take it from here, so that the project store, which closes them before another opens, does
// not import them in a circle.
import { signal } from "@preact/signals";
import type { OpenedProject } from "../commands";

export const project = signal<OpenedProject | null>(null);

// The open asked from the home screen while it runs (the project's name, or "" before a folder
// is chosen): the screen says so, and a second click (a double click, or another project) asks
// for nothing until it ends, so two opens never race.
export const opening = signal<string | null>(null);

export async function openingOnce(name: string, open: () => Promise<unknown>): Promise<void> {
  if (opening.value !== null) return;
  opening.value = name;
  try {
    await open();
  } finally {
    opening.value = null;
  }
}
