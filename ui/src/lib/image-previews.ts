// Which Markdown pictures the editor draws, and the blob: URLs it draws them from. Only a path
// relative to the open project and staying inside it is ever read: a link to anywhere else
// (another folder, a URL, inline data) is left as text, never fetched.

export interface ImageLink {
  // The link's target as written, and as a clean project-relative path.
  target: string;
  path: string;
}

const IMAGE = /!\[(?:[^\]\\]|\\.)*\]\(\s*(<[^>\n]*>|[^\s()]+)(?:\s+(?:"[^"]*"|'[^']*'|\([^)]*\)))?\s*\)/g;
const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

// The clean relative path `target` names, or null when it is empty, absolute, has a scheme
// (http:, data:, file:, a drive letter), climbs out with `..`, or is badly percent-encoded.
export function projectPath(target: string): string | null {
  let raw = target.trim();
  if (raw.startsWith("<") && raw.endsWith(">")) raw = raw.slice(1, -1).trim();
  if (!raw || SCHEME.test(raw) || raw.startsWith("//")) return null;
  // A query or fragment is not part of the file's name.
  raw = raw.replace(/[?#].*$/s, "");
  let decoded: string;
  try {
    decoded = decodeURIComponent(raw);
  } catch {
    return null;
  }
  if (!decoded || decoded.includes("\0") || decoded.includes("\\")) return null;
  if (decoded.startsWith("/") || decoded.startsWith("~") || SCHEME.test(decoded)) return null;
  const parts = decoded.split("/").filter((p) => p !== "" && p !== ".");
  if (!parts.length || parts.some((p) => p === "..")) return null;
  return parts.join("/");
}

// The drawable pictures of one line of Markdown, in order.
export function imageLinks(line: string): ImageLink[] {
  if (!line.includes("![")) return [];
  const out: ImageLink[] = [];
  for (const m of line.matchAll(IMAGE)) {
    const path = projectPath(m[1]);
    if (path) out.push({ target: m[1], path });
  }
  return out;
}

export function mimeOf(path: string): string {
  const ext = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
  const types: Record<string, string> = {
    png: "image/png",
    jpg: "image/jpeg",
    jpeg: "image/jpeg",
    gif: "image/gif",
    webp: "image/webp",
    bmp: "image/bmp",
    svg: "image/svg+xml",
  };
  return types[ext] ?? "application/octet-stream";
}

export interface PictureSource {
  read(path: string): Promise<ArrayLike<number>>;
  createUrl(blob: Blob): string;
  revokeUrl(url: string): void;
}

interface Entry {
  refs: number;
  // The URL, or null for a picture that could not be read.
  url: Promise<string | null>;
}

// One blob: URL per path while any widget shows it; the last to let go revokes it, so a picture
// shown twice is read once and none outlives its last widget.
export class PictureCache {
  private entries = new Map<string, Entry>();
  constructor(private source: PictureSource) {}

  acquire(path: string): Promise<string | null> {
    let e = this.entries.get(path);
    if (!e) {
      const url = this.source.read(path).then(
        (bytes) => this.source.createUrl(new Blob([Uint8Array.from(bytes)], { type: mimeOf(path) })),
        () => null,
      );
      e = { refs: 0, url };
      this.entries.set(path, e);
    }
    e.refs++;
    return e.url;
  }

  release(path: string): void {
    const e = this.entries.get(path);
    if (!e || --e.refs > 0) return;
    this.entries.delete(path);
    // Revoked once made, even when the read is still under way.
    void e.url.then((url) => url && this.source.revokeUrl(url));
  }

  get size(): number {
    return this.entries.size;
  }
}
