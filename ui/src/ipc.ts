// The page's road to the native side: the shell injects `window.__VELMORA__` before any page
// script runs; these wrappers type it.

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

function bridge(): VelmoraBridge {
  const b = window.__VELMORA__;
  if (!b) throw new Error("the Velmora bridge is missing: the page runs outside the application");
  return b;
}

export function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(name, args) as Promise<T>;
}

export function listen(event: string, handler: (payload: unknown) => void): Unlisten {
  return bridge().listen(event, handler);
}
