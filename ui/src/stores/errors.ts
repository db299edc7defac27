// Failures shown to the writer: each stays until dismissed.
import { signal } from "@preact/signals";
import { toFailure } from "../ipc";

export interface Shown {
  id: number;
  message: string;
}

export const errors = signal<Shown[]>([]);
let next = 1;

export function showError(e: unknown): void {
  const f = toFailure(e);
  errors.value = [...errors.value, { id: next++, message: f.message }];
}

export function dismiss(id: number): void {
  errors.value = errors.value.filter((e) => e.id !== id);
}

// Runs an action and shows its failure; answers undefined when it failed.
export async function attempt<T>(action: () => Promise<T>): Promise<T | undefined> {
  try {
    return await action();
  } catch (e) {
    showError(e);
    return undefined;
  }
}
