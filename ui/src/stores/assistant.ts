// Settings → Assistant: the engine's status as its events tell it, the model catalogue with the
// memory advice, and the models the local server holds.
import { signal } from "@preact/signals";
import type { AssistantModel, AssistantModelAdvice, AssistantStatus } from "../commands";
import { call, on, plugin, type Unlisten } from "../ipc";
import { attempt, showError } from "./errors";

export const assistantStatus = signal<AssistantStatus>({ kind: "not_installed" });
export const catalog = signal<AssistantModel[]>([]);
export const advice = signal<AssistantModelAdvice | null>(null);
export const device = signal<{ ram_gb: number; arch: string } | null>(null);
export const localModels = signal<string[]>([]);

// The share of a download done, 0–100, or null while its size is unknown.
export function progressPercent(status: AssistantStatus): number | null {
  if (status.kind !== "downloading" || status.total === null || status.total === 0) return null;
  return Math.min(100, Math.floor((status.downloaded * 100) / status.total));
}

// Install and pull start only when nothing is on its way and the server has something to do.
export function canStart(status: AssistantStatus): boolean {
  return status.kind !== "downloading" && status.kind !== "indexing";
}

export async function refreshLocalModels(): Promise<void> {
  const names = await attempt(() => call("assistant_list_local_models", {}));
  if (names) localModels.value = names;
}

// Loads what the page shows and follows the status events; answers the unsubscription.
export function followAssistant(): Unlisten {
  // An event is newer than any status read before it arrived: a late answer does not undo it
  // (the run's last event would otherwise be lost and a finished download shown as running).
  let heard = false;
  const unlisten = on("assistant_status", (status) => {
    heard = true;
    assistantStatus.value = status;
    if (status.kind === "ready") void refreshLocalModels();
  });
  void attempt(async () => {
    const status = await call("assistant_get_status", {});
    if (!heard) assistantStatus.value = status;
    catalog.value = await call("assistant_model_catalog", {});
    advice.value = await call("assistant_model_info", {});
    device.value = await call("assistant_device_info", {});
  });
  // The server may not be running yet: an empty list is shown, not an error.
  void call("assistant_list_local_models", {}).then((names) => (localModels.value = names), () => undefined);
  return unlisten;
}

export const install = () => attempt(() => call("assistant_install", {}));
// "Download and use": the model becomes the saved chat model once its pull has succeeded (the
// run's first ready), so that the next start uses it too; a run that ends in an error saves
// nothing. Followed here, not by the page, so that closing the page does not lose the choice.
export async function pull(modelId: string): Promise<void> {
  const unlisten = on("assistant_status", (status) => {
    if (status.kind === "error") unlisten();
    if (status.kind !== "ready") return;
    unlisten();
    void plugin("store|set", { key: "assistant.chatModel", value: modelId }).catch(showError);
  });
  if ((await attempt(() => call("assistant_pull_model", { modelId }))) === undefined) unlisten();
}
export const cancelPull = () => attempt(() => call("assistant_cancel_pull", {}));

export async function removeModel(modelId: string): Promise<void> {
  const done = await attempt(() => call("assistant_delete_model", { modelId }));
  if (done !== undefined) await refreshLocalModels();
}
