import { describe, expect, it } from "vitest";
import { locale } from "../i18n";
import { progressText } from "./SpellingDictionaries";

describe("a dictionary's progress as the writer reads it", () => {
  it.each([
    [undefined, null],
    [{ kind: "downloading", downloaded: 0, total: 20480 }, "Downloading… 0 KB of 20 KB"],
    [{ kind: "downloading", downloaded: 4096, total: null }, "Downloading… 4 KB"],
    [{ kind: "verifying" }, "Verifying…"],
    [{ kind: "installed" }, "Installed"],
    [{ kind: "error", message: "Checksum mismatch: expected a, got b" }, "Installation failed: Checksum mismatch: expected a, got b"],
  ] as const)("%j", (p, text) => {
    locale.value = "en";
    expect(progressText(p as never)).toBe(text);
  });
});
