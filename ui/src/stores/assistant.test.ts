import { describe, expect, it } from "vitest";
import { canStart, progressPercent } from "./assistant";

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
});
