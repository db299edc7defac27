// One document's saves: debounced, one write in flight, the next one queued behind it, failures
// retried, the last known content hash always the one the file holds after our own write.
// Conflicts stop the queue until the writer chooses (see conflict.ts). Pure: the writer, the
// timers and the reporting are injected. The queue holds the editor's text as given (a string,
// or the editor's own document object) and makes the string only when something reads it: a
// save, a count after a pause. A keystroke in a long document costs no copy of the text.
import type { DocumentMeta } from "../commands";
import { Failure, toFailure } from "../ipc";

export type SaveState =
  | { kind: "saved" }
  | { kind: "dirty" }
  | { kind: "saving" }
  | { kind: "failed"; message: string }
  | { kind: "conflict" };

export interface SaveIo {
  // `body` as the queue holds it (see TextLike): a string mended already (see `wellFormed`), or
  // the editor's document, which the writer mends as it makes its string (`textOf`), or sends less.
  write(body: TextLike, meta: DocumentMeta, expectedHash: string): Promise<string>;
  setTimer(fn: () => void, ms: number): unknown;
  clearTimer(handle: unknown): void;
  // Runs `fn` once the page has painted its next frame (at once where there are no frames).
  afterPaint?(fn: () => void): void;
}

// A text as the editor holds it: a string, or an object (CodeMirror's document) that makes one.
// `eq`, when both sides have it, compares without making the strings.
export type TextLike = string | { readonly length: number; toString(): string; eq?(other: never): boolean };

function sameText(a: TextLike, b: TextLike): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  if (typeof a !== "string" && typeof b !== "string" && typeof a.eq === "function" && typeof b.eq === "function" && a.constructor === b.constructor) {
    return (a.eq as (o: TextLike) => boolean)(b);
  }
  return textOf(a) === textOf(b);
}

// The string of each text object, made once.
const strings = new WeakMap<object, string>();
export function textOf(t: TextLike): string {
  if (typeof t === "string") return t;
  let s = strings.get(t);
  if (s === undefined) strings.set(t, (s = t.toString()));
  return s;
}

// The text as UTF-8 can hold it: an unpaired surrogate (half of a character, left by a change
// that split a pair) has no UTF-8 form and becomes U+FFFD, as a UTF-8 decoder shows it. The
// native side reads any call's half character so too, but only by mending and parsing the call
// again: done here, a long save's text is parsed there once.
export function wellFormed(text: string): string {
  const s = text as string & { isWellFormed?: () => boolean; toWellFormed?: () => string };
  if (s.isWellFormed && s.toWellFormed) return s.isWellFormed() ? text : s.toWellFormed();
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD");
}

export interface ConflictInfo {
  failure: Failure;
  mine: string; // the writer's text that could not be written
}

// How many of our own writes' hashes are remembered (see `isOutsideChange`).
const WRITES_REMEMBERED = 8;

export class SaveQueue {
  private text: TextLike;
  meta: DocumentMeta;
  hash: string; // the content hash of the file as we last read or wrote it
  // The hashes our own writes answered whose echo has not come yet (since the file was last read):
  // a write's echo may be handled after its reply, by which time a later save may have run.
  private written: string[] = [];
  private savedText: TextLike;
  savedMeta: string;
  state: SaveState = { kind: "saved" };
  private inFlight: Promise<void> | null = null;
  private timer: unknown = null;
  private retryMs = 0;
  private waiters: (() => void)[] = [];

  constructor(
    body: string,
    meta: DocumentMeta,
    hash: string,
    private readonly io: SaveIo,
    private readonly report: (q: SaveQueue) => void,
    private readonly onConflict: (q: SaveQueue, c: ConflictInfo) => void,
    readonly debounceMs = 700,
  ) {
    this.text = body;
    this.meta = meta;
    this.hash = hash;
    this.savedText = body;
    this.savedMeta = JSON.stringify(meta);
  }

  // The writer's text as it stands.
  get body(): string {
    return textOf(this.text);
  }

  // The writer's text as held, the editor's document object itself when it gave one: counted
  // part by part without making the string.
  get held(): TextLike {
    return this.text;
  }

  // The text the file holds after our last read or write.
  get savedBody(): string {
    return textOf(this.savedText);
  }

  get dirty(): boolean {
    return !sameText(this.text, this.savedText) || JSON.stringify(this.meta) !== this.savedMeta;
  }

  get saving(): boolean {
    return this.inFlight !== null;
  }

  edit(body: TextLike): void {
    this.text = body;
    this.changed();
  }

  editMeta(meta: DocumentMeta): void {
    this.meta = meta;
    this.changed();
  }

  private changed(): void {
    if (this.state.kind === "conflict") return; // held until the writer chooses
    if (!this.inFlight && this.state.kind !== "failed") this.setState({ kind: this.dirty ? "dirty" : "saved" });
    this.schedule(this.debounceMs);
  }

  private schedule(ms: number): void {
    if (this.timer !== null) this.io.clearTimer(this.timer);
    this.timer = this.io.setTimer(() => {
      this.timer = null;
      void this.flush();
    }, ms);
  }

  // Reports only what changes the state: typing on in a dirty document reports nothing.
  private setState(s: SaveState): void {
    const same = s.kind === this.state.kind && (s.kind !== "failed" || (this.state.kind === "failed" && s.message === this.state.message));
    this.state = s;
    if (!same || s.kind === "saved" || s.kind === "conflict") this.report(this);
  }

  // Saves now (after the write in flight, if any). Resolves when nothing is left to save, or
  // when a failure or a conflict stopped the queue.
  flush(): Promise<void> {
    if (this.timer !== null) {
      this.io.clearTimer(this.timer);
      this.timer = null;
    }
    return new Promise((resolve) => {
      this.waiters.push(resolve);
      this.pump();
    });
  }

  private settle(): void {
    const w = this.waiters;
    this.waiters = [];
    w.forEach((f) => f());
  }

  private pump(): void {
    if (this.inFlight) return;
    if (this.state.kind === "conflict" || !this.dirty) {
      if (this.state.kind !== "conflict") this.setState({ kind: "saved" });
      this.settle();
      return;
    }
    const text = this.text;
    const metaText = JSON.stringify(this.meta);
    const meta = JSON.parse(metaText) as DocumentMeta;
    this.setState({ kind: "saving" });
    // A string is mended here; the editor's document where the writer makes its string.
    this.inFlight = this.io.write(typeof text === "string" ? wellFormed(text) : text, meta, this.hash).then(
      (hash) => {
        this.inFlight = null;
        this.hash = hash;
        this.written = [...this.written.slice(1 - WRITES_REMEMBERED), hash];
        this.savedText = text;
        this.savedMeta = metaText;
        this.retryMs = 0;
        // What was typed meanwhile is saved next, once the frame showing that typing is painted:
        // starting the save of a long text holds the page's thread for milliseconds.
        if (this.io.afterPaint) this.io.afterPaint(() => this.pump());
        else this.pump();
      },
      (e: unknown) => {
        this.inFlight = null;
        const f = toFailure(e);
        if (f.kind === "conflict") {
          this.setState({ kind: "conflict" });
          this.settle();
          this.onConflict(this, { failure: f, mine: textOf(text) });
          return;
        }
        this.retryMs = Math.min(this.retryMs ? this.retryMs * 2 : 1000, 30000);
        this.setState({ kind: "failed", message: f.message });
        this.settle();
        this.schedule(this.retryMs);
      },
    );
  }

  // The file now holds `body` with `hash` (a reload, or the writer's choice in a conflict):
  // both the editor's text and the saved text become it.
  adopt(body: string, meta: DocumentMeta, hash: string): void {
    this.text = body;
    this.meta = meta;
    this.hash = hash;
    this.written = [];
    this.savedText = body;
    this.savedMeta = JSON.stringify(meta);
    this.setState({ kind: "saved" });
  }

  // Leaves the conflict: the text to keep and the hash of the file it replaces; saved at once.
  resolve(body: string, hash: string): Promise<void> {
    this.text = body;
    this.hash = hash;
    this.written = [];
    this.state = { kind: "dirty" };
    this.savedText = "\u0000"; // anything but `body`: the choice is always written
    return this.flush();
  }

  // Whether a document-changed event with `newHash` needs the file read again: not for the echo of
  // one of our own writes, however late it comes (re-reading a long text for it would hold back
  // the writer's typing). Our writes' echoes come in the order of the writes, so an echo also
  // retires the writes before it: a program that later puts one of those texts back is seen.
  isOutsideChange(newHash: string): boolean {
    const mine = this.written.indexOf(newHash);
    if (mine >= 0) this.written = this.written.slice(mine + 1);
    return mine < 0 && newHash !== this.hash;
  }

  dispose(): void {
    if (this.timer !== null) this.io.clearTimer(this.timer);
    this.timer = null;
  }
}
