import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { assistantStatus, canStart, followAssistant, progressPercent, pull } from "./assistant";

afterEach(() => setBridge(null));

describe("assistant status", () => {
  it("shows a share only when the size is known", () => {
    expect(progressPercent({ kind: "downloading", downloaded: 0, total: null })).toBeNull();
    expect(progressPercent({ kind: "downloading", downloaded: 5, total: 0 })).toBeNull();
    expect(progressPercent({ kind: "downloading", downloaded: 512, total: 1024 })).toBe(50);
    expect(progressPercent({ kind: "downloading", downloaded: 2048, total: 1024 })).toBe(100);
    expect(progressPercent({ kind: "ready" })).toBeNull();
  });

  it("starts nothing while a download or indexing runs", () => {
    expect(canStart({ kind: "downloading", downloaded: 1, total: 2 })).toBe(false);
    expect(canStart({ kind: "indexing" })).toBe(false);
    expect(canStart({ kind: "error", message: "HTTP error: x" })).toBe(true);
    expect(canStart({ kind: "needs_install" })).toBe(true);
  });

  it("keeps an event that arrives before the answer to the status it read earlier", async () => {
    let event: ((payload: unknown) => void) | undefined;
    let answerStatus: ((status: unknown) => void) | undefined;
    setBridge({
      invoke: (name) => {
        if (name === "assistant_get_status") return new Promise((resolve) => (answerStatus = resolve));
        return Promise.resolve(name === "assistant_list_local_models" || name === "assistant_model_catalog" ? [] : null);
      },
      listen: (_name, handler) => {
        event = handler;
        return () => undefined;
      },
    });
    const unlisten = followAssistant();
    // The run ends between the status read and its answer's arrival.
    event?.({ kind: "ready" });
    answerStatus?.({ kind: "downloading", downloaded: 10, total: 20 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(assistantStatus.value).toEqual({ kind: "ready" });
    unlisten();
  });
});

describe("download and use", () => {
  const progress = [{ kind: "server_down" }, { kind: "downloading", downloaded: 0, total: null }, { kind: "downloading", downloaded: 5, total: 10 }];
  it.each([
    ["a pull that succeeds", [...progress, { kind: "ready" }, { kind: "downloading", downloaded: 0, total: null }, { kind: "ready" }], ["llama3.2:3b"]],
    ["a cancelled pull", [...progress, { kind: "server_down" }, { kind: "error", message: "Internal error: Download cancelled" }], []],
    ["a refused model", [...progress, { kind: "error", message: "Model not available: x" }, { kind: "ready" }], []],
  ])("saves the chosen chat model only after %s", async (_case, events, saved) => {
    const handlers = new Set<(payload: unknown) => void>();
    const stored: unknown[] = [];
    setBridge({
      invoke: async (name, args) => {
        if (name === "plugin:store|set") {
          expect((args as { key: string }).key).toBe("assistant.chatModel");
          stored.push((args as { value: unknown }).value);
        }
        return null;
      },
      listen: (_name, handler) => {
        handlers.add(handler);
        return () => handlers.delete(handler);
      },
    });
    await pull("llama3.2:3b");
    for (const e of events) [...handlers].forEach((h) => h(e));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(stored).toEqual(saved);
    expect(handlers.size).toBe(0); // nothing is left listening once the run has ended
  });
});
