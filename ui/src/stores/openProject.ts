// The open project, alone: the stores that only read it (the popups, the project's metadata)
// take it from here, so that the project store, which closes them before another opens, does
// not import them in a circle.
import { signal } from "@preact/signals";
import type { OpenedProject } from "../commands";

export const project = signal<OpenedProject | null>(null);
