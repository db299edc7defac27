import { describe, expect, it } from "vitest";
import { opening, openingOnce } from "./openProject";

describe("openingOnce", () => {
  it("names the open while it runs and lets a second ask go, ended or failed", async () => {
    for (const outcome of ["opened", "failed"] as const) {
      let finish!: () => void;
      let runs = 0;
      const open = () =>
        new Promise<void>((resolve, reject) => {
          runs += 1;
          finish = outcome === "opened" ? resolve : () => reject(new Error("No such file or directory"));
        });
      const first = openingOnce("Harbour Lights", open);
      expect(opening.value).toBe("Harbour Lights");
      await openingOnce("Other", open); // the double click, or another project meanwhile
      expect(runs).toBe(1);
      expect(opening.value).toBe("Harbour Lights");
      finish();
      if (outcome === "failed") await expect(first).rejects.toThrow("No such file");
      else await first;
      expect(opening.value).toBeNull();
      await openingOnce("Again", () => Promise.resolve());
      expect(opening.value).toBeNull();
    }
  });
});
