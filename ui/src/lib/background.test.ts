import { describe, expect, it } from "vitest";
import { appDataDir, assetUrl, backgroundExt, isWebAddress, kindOf, readBackgroundSetting } from "./background";

describe("the distraction-free background", () => {
  it.each([
    ["/home/a/Pictures/Sea.JPG", "jpg"],
    ["https://example.org/a/b/rain.webm?x=1#t", "webm"],
    ["/home/a/notes.txt", null],
    ["/home/a/.png", null],
    ["https://example.org/pic", null],
  ])("%s has the extension %s", (p, ext) => {
    expect(backgroundExt(p)).toBe(ext);
  });

  it("tells videos from pictures and web addresses from others", () => {
    expect(kindOf("mp4")).toBe("video");
    expect(kindOf("ogg")).toBe("video");
    expect(kindOf("jpeg")).toBe("image");
    expect(isWebAddress("https://e.org/x.png")).toBe(true);
    expect(isWebAddress("file:///etc/passwd")).toBe(false);
  });

  it("addresses the stored file through the asset protocol", () => {
    expect(appDataDir("/home/a b/.local/share/com.velmora.app/Projects")).toBe("/home/a b/.local/share/com.velmora.app");
    expect(assetUrl("/home/a b/bg/background.png", 7)).toBe("velmora-asset://localhost/home/a%20b/bg/background.png?v=7");
  });

  it("keeps only a sound stored setting", () => {
    expect(readBackgroundSetting({ kind: "image", file: "background.png", opacity: 0.5, stamp: 3 })).toEqual({ kind: "image", file: "background.png", opacity: 0.5, stamp: 3 });
    expect(readBackgroundSetting({ kind: "image", file: "../../etc/x", opacity: 2 }).kind).toBe("none");
    expect(readBackgroundSetting("junk").kind).toBe("none");
  });
});
