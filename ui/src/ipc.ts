// The page's road to the native side: the shell injects `window.__VELMORA__` before any page
// script runs. `call` is the one typed client: a command name or argument key that the command
// table of commands.ts lacks is a compile error. Rejections become a `Failure`.
import type { ArgsOf, CommandName, Events, ReplyOf } from "./commands";
import { middle, sharedEnds, type PatchText } from "./lib/text-patch";

export type Unlisten = () => void;

// How one long text of a call crosses (see `callWithText`): kept by the native side under `keep`,
// and either given whole at `path` in the arguments or, with `base`, made there from the text
// kept under `base`: its first `head` and last `tail` UTF-16 units around `insert`.
export interface TextEntry {
  path: string[];
  keep: string;
  length: number;
  base?: string;
  head?: number;
  tail?: number;
  insert?: string;
}

interface VelmoraBridge {
  invoke(name: string, args?: Record<string, unknown>, texts?: TextEntry[]): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

declare global {
  interface Window {
    __VELMORA__?: VelmoraBridge;
  }
}

let override: VelmoraBridge | null = null;

// Tests put a stand-in bridge here.
export function setBridge(b: VelmoraBridge | null): void {
  override = b;
}

function bridge(): VelmoraBridge {
  const b = override ?? (typeof window !== "undefined" ? window.__VELMORA__ : undefined);
  if (!b) throw new Error("the Velmora bridge is missing: the page runs outside the application");
  return b;
}

// A command's rejection: a CommandError {kind, message, details} or a plain text.
export class Failure extends Error {
  constructor(
    readonly kind: string,
    message: string,
    readonly details: Record<string, unknown> | null = null,
  ) {
    super(message);
  }
}

export function toFailure(e: unknown): Failure {
  if (e instanceof Failure) return e;
  if (typeof e === "string") return new Failure("plain", e);
  if (e && typeof e === "object") {
    const o = e as Record<string, unknown>;
    if (typeof o.message === "string") {
      const details = o.details && typeof o.details === "object" ? (o.details as Record<string, unknown>) : null;
      return new Failure(typeof o.kind === "string" ? o.kind : "internal", o.message, details);
    }
  }
  if (e instanceof Error) return new Failure("internal", e.message);
  return new Failure("internal", JSON.stringify(e));
}

export async function call<K extends CommandName>(name: K, args: ArgsOf<K>): Promise<ReplyOf<K>> {
  try {
    return (await bridge().invoke(name, args as Record<string, unknown>)) as ReplyOf<K>;
  } catch (e) {
    throw toFailure(e);
  }
}

// A long text sent again and again as it changes (a document's saves): the native side keeps
// the last one sent, and each call after it sends only the stretch that changed, with the ends it
// shares with the last. Sent whole, a 100,000-word text held the page's thread while it was made
// a string and the window process's main thread, which hands the page its keys and shows its
// frames, for milliseconds while it was made UTF-8. Whole texts still go where nothing is kept
// (the first call, a text from elsewhere, after a failure) or the kept one is gone.
export const PATCH_MIN = 32 * 1024;
// The native side's answer when the text a call builds on is no longer kept.
export const BASE_GONE = "invoke refused: the text this call builds on is gone";

const sent = new Map<string, { id: string; text: PatchText }>();

function newId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function withValue(args: Record<string, unknown>, path: string[], value: unknown): Record<string, unknown> {
  const top: Record<string, unknown> = { ...args };
  let at = top;
  for (const key of path.slice(0, -1)) {
    const next = { ...(at[key] as Record<string, unknown>) };
    at[key] = next;
    at = next;
  }
  at[path[path.length - 1]] = value;
  return top;
}

// `call` with the text `text` at `path` in `args` (a string there is replaced), for the texts of
// `slot` (one document's). `whole` makes the string sent in full (a half character mended).
export async function callWithText<K extends CommandName>(
  name: K,
  args: ArgsOf<K>,
  path: string[],
  slot: string,
  text: PatchText,
  whole: (text: string) => string = (t) => t,
): Promise<ReplyOf<K>> {
  const plain = args as Record<string, unknown>;
  if (text.length < PATCH_MIN) {
    sent.delete(slot);
    return call(name, withValue(plain, path, whole(text.toString())) as ArgsOf<K>);
  }
  const keep = newId();
  const send = (patch: boolean): Promise<unknown> => {
    const last = patch ? sent.get(slot) : undefined;
    const ends = last ? sharedEnds(last.text, text) : null;
    const entry: TextEntry = { path, keep, length: text.length };
    if (last && ends && ends.head + ends.tail > 0) {
      Object.assign(entry, { base: last.id, head: ends.head, tail: ends.tail, insert: whole(middle(text, ends)) });
      return bridge().invoke(name, withValue(plain, path, null), [entry]);
    }
    return bridge().invoke(name, withValue(plain, path, whole(text.toString())), [entry]);
  };
  try {
    let reply: unknown;
    try {
      reply = await send(true);
    } catch (e) {
      if (e !== BASE_GONE) throw e;
      reply = await send(false);
    }
    sent.set(slot, { id: keep, text });
    return reply as ReplyOf<K>;
  } catch (e) {
    // What the native side keeps after a failure is not known here: the next call sends whole.
    sent.delete(slot);
    throw toFailure(e);
  }
}

export function on<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): Unlisten {
  return bridge().listen(event, (p) => handler(p as Events[E]));
}

// The shell's plugin commands ("plugin:<name>|<command>"), outside the command table.
export async function plugin<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await bridge().invoke(`plugin:${name}`, args)) as T;
  } catch (e) {
    throw toFailure(e);
  }
}

// Untyped, for the diagnostics the e2e tests read.
export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(name, args) as Promise<T>;
}

export function listen(event: string, handler: (payload: unknown) => void): Unlisten {
  return bridge().listen(event, handler);
}
