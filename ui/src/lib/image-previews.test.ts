import { describe, expect, it } from "vitest";
import { imageLinks, PictureCache, projectPath, type PictureSource } from "./image-previews";

describe("which pictures are drawn", () => {
  it.each([
    ["![](StoryBible/assets/01J.png)", ["StoryBible/assets/01J.png"]],
    ["![Lamp](./StoryBible/assets/a.png)", ["StoryBible/assets/a.png"]],
    ["![](StoryBible/assets/a.png \"The lamp\")", ["StoryBible/assets/a.png"]],
    ["![](StoryBible/assets/a.png 'The lamp')", ["StoryBible/assets/a.png"]],
    ["![](<Story Bible/my lamp.png> \"t\")", ["Story Bible/my lamp.png"]],
    ["![](Story%20Bible/lamp%231.png)", ["Story Bible/lamp#1.png"]],
    ["![](a.png?v=2#top)", ["a.png"]],
    ["![a](one.png) and ![b](two.jpg)", ["one.png", "two.jpg"]],
    ["![a \\] b](x.png)", ["x.png"]],
    ["![](../outside.png)", []],
    ["![](StoryBible/../../etc/x.png)", []],
    ["![](%2e%2e/x.png)", []],
    ["![](a/..%2F..%2Fx.png)", []],
    ["![](/etc/passwd)", []],
    ["![](%2Fetc%2Fpasswd)", []],
    ["![](~/x.png)", []],
    ["![](//host/x.png)", []],
    ["![](http://example.com/x.png)", []],
    ["![](https://example.com/x.png)", []],
    ["![](file:///etc/x.png)", []],
    ["![](data:image/png;base64,AAAA)", []],
    ["![](C:\\pics\\x.png)", []],
    ["![](a\\b.png)", []],
    ["![](bad%zz.png)", []],
    ["![]()", []],
    ["[not a picture](a.png)", []],
    ["plain text", []],
  ])("%s", (line, paths) => {
    expect(imageLinks(line).map((l) => l.path)).toEqual(paths);
  });

  it("keeps a clean path from the target as written", () => {
    expect(projectPath("  <a//b/./c.png>  ")).toBe("a/b/c.png");
    expect(projectPath(".")).toBeNull();
  });
});

function source(files: Record<string, number[]>) {
  const reads: string[] = [];
  const made: string[] = [];
  const revoked: string[] = [];
  const blobs: Blob[] = [];
  const s: PictureSource = {
    read: async (path) => {
      reads.push(path);
      if (!(path in files)) throw { kind: "io", message: `could not read ${path}` };
      return files[path];
    },
    createUrl: (blob) => {
      blobs.push(blob);
      const url = `blob:${made.length}`;
      made.push(url);
      return url;
    },
    revokeUrl: (url) => void revoked.push(url),
  };
  return { s, reads, made, revoked, blobs };
}

describe("the picture cache", () => {
  it("reads a path once while shown, and revokes its URL when the last holder lets go", async () => {
    const src = source({ "/p/a.png": [137, 80, 78, 71] });
    const cache = new PictureCache(src.s);
    const [one, two] = await Promise.all([cache.acquire("/p/a.png"), cache.acquire("/p/a.png")]);
    expect(one).toBe("blob:0");
    expect(two).toBe("blob:0");
    expect(src.reads).toEqual(["/p/a.png"]);
    expect(src.blobs[0].type).toBe("image/png");
    expect(new Uint8Array(await src.blobs[0].arrayBuffer())).toEqual(new Uint8Array([137, 80, 78, 71]));
    cache.release("/p/a.png");
    await Promise.resolve();
    expect(src.revoked).toEqual([]);
    cache.release("/p/a.png");
    await new Promise((r) => setTimeout(r));
    expect(src.revoked).toEqual(["blob:0"]);
    expect(cache.size).toBe(0);
    // Shown again: read afresh into a new URL.
    expect(await cache.acquire("/p/a.png")).toBe("blob:1");
    expect(src.reads).toHaveLength(2);
  });

  it("revokes a URL that arrives after its last holder let go", async () => {
    const src = source({ "/p/a.png": [1] });
    const cache = new PictureCache(src.s);
    const url = cache.acquire("/p/a.png");
    cache.release("/p/a.png");
    expect(await url).toBe("blob:0");
    await new Promise((r) => setTimeout(r));
    expect(src.revoked).toEqual(["blob:0"]);
  });

  it("answers null for a picture that cannot be read, making no URL", async () => {
    const src = source({});
    const cache = new PictureCache(src.s);
    expect(await cache.acquire("/p/gone.png")).toBeNull();
    cache.release("/p/gone.png");
    await new Promise((r) => setTimeout(r));
    expect(src.made).toEqual([]);
    expect(src.revoked).toEqual([]);
    expect(cache.size).toBe(0);
  });

  it("ignores a release of a path it does not hold", () => {
    const cache = new PictureCache(source({}).s);
    expect(() => cache.release("/p/never.png")).not.toThrow();
  });
});
