// The distraction-free background's small rules: which files it takes, what kind each is, and
// the asset-protocol address of the stored file.
export const IMAGE_EXTS = ["jpg", "jpeg", "png", "webp"] as const;
export const VIDEO_EXTS = ["mp4", "webm", "ogg"] as const;

export type BackgroundKind = "none" | "image" | "video";

export interface BackgroundSetting {
  kind: BackgroundKind;
  file: string | null;
  opacity: number;
  // Changes with every save, so the webview does not show a cached older picture.
  stamp: number;
}

export const NO_BACKGROUND: BackgroundSetting = { kind: "none", file: null, opacity: 0.35, stamp: 0 };

// The extension of a file path or web address (query and fragment ignored), lower-cased; null
// when it is none the background takes.
export function backgroundExt(pathOrUrl: string): string | null {
  const bare = pathOrUrl.split(/[?#]/)[0] ?? "";
  const name = bare.slice(bare.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  const ext = name.slice(dot + 1).toLowerCase();
  return (IMAGE_EXTS as readonly string[]).includes(ext) || (VIDEO_EXTS as readonly string[]).includes(ext) ? ext : null;
}

export function kindOf(ext: string): BackgroundKind {
  return (VIDEO_EXTS as readonly string[]).includes(ext.toLowerCase()) ? "video" : "image";
}

export function isWebAddress(text: string): boolean {
  return /^https?:\/\/\S+$/i.test(text.trim());
}

// The application-data folder is the parent of the device's projects folder.
export function appDataDir(projectsDir: string): string {
  return projectsDir.replace(/\/+$/, "").replace(/\/[^/]*$/, "");
}

// "velmora-asset://localhost/<percent-encoded absolute path>".
export function assetUrl(absPath: string, stamp = 0): string {
  const encoded = absPath.split("/").map(encodeURIComponent).join("/");
  return `velmora-asset://localhost${encoded.startsWith("/") ? "" : "/"}${encoded}${stamp ? `?v=${stamp}` : ""}`;
}

export function readBackgroundSetting(v: unknown): BackgroundSetting {
  if (!v || typeof v !== "object") return { ...NO_BACKGROUND };
  const o = v as Record<string, unknown>;
  const kind = o.kind === "image" || o.kind === "video" ? o.kind : "none";
  const file = typeof o.file === "string" && /^background\.[a-z0-9]+$/.test(o.file) ? o.file : null;
  const opacity = typeof o.opacity === "number" && o.opacity >= 0 && o.opacity <= 1 ? o.opacity : NO_BACKGROUND.opacity;
  const stamp = typeof o.stamp === "number" ? o.stamp : 0;
  return kind === "none" || !file ? { ...NO_BACKGROUND, opacity } : { kind, file, opacity, stamp };
}
