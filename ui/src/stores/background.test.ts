// What the interface records when the native side fails to store a new background.
import { afterEach, describe, expect, it } from "vitest";
import { setBridge } from "../ipc";
import { NO_BACKGROUND } from "../lib/background";
import { background, backgroundError, backgroundFromUrl } from "./background";

function nativeSide(saveFails: { kind: string; message: string }) {
  const stored: Record<string, unknown> = {};
  setBridge({
    invoke: async (name, args = {}) => {
      if (name === "download_url_cmd") return [1, 2, 3];
      if (name === "save_df_background_cmd") throw saveFails;
      if (name === "plugin:store|set") return void (stored[args.key as string] = args.value);
      return null;
    },
    listen: () => () => undefined,
  });
  return stored;
}

afterEach(() => {
  setBridge(null);
  background.value = { ...NO_BACKGROUND };
  backgroundError.value = null;
});

describe("a background that cannot be stored", () => {
  it.each([
    // The write failed after the old file was removed: nothing is left to show.
    [{ kind: "io", message: "No space left on device (os error 28)" }, "none"],
    // Refused before anything was removed: the old background stays.
    [{ kind: "invalid_input", message: "unsupported background format: gif" }, "image"],
  ])("after %j the recorded kind is %s", async (failure, kind) => {
    const stored = nativeSide(failure);
    background.value = { kind: "image", file: "background.png", opacity: 0.5, stamp: 1 };
    await backgroundFromUrl("https://127.0.0.1/rain.webm");
    expect(backgroundError.value).toBe(failure.message);
    expect(background.value.kind).toBe(kind);
    expect(background.value.opacity).toBe(0.5);
    if (kind === "none") expect(stored["ui.dfBackground"]).toMatchObject({ kind: "none", file: null });
  });
});
