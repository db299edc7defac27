// The page's road to the native side: the shell injects `window.__VELMORA__` before any page
// script runs. `call` is the one typed client: a command name or argument key that the command
// table of commands.ts lacks is a compile error. Rejections become a `Failure`.
import type { ArgsOf, CommandName, Events, ReplyOf } from "./commands";

export type Unlisten = () => void;

interface VelmoraBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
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
