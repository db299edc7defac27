// The command palette: every action a writer can take by keyboard, in one list. Features add
// theirs with registerCommand; the native menu's items arrive as "menu-invoke" with the same
// ids and run the command registered under them.
import { signal } from "@preact/signals";
import { on } from "../ipc";

export interface PaletteCommand {
  id: string;
  title: () => string;
  keys?: string; // the shortcut, as shown
  when?: () => boolean; // offered only while this holds
  run: () => unknown;
}

export const commands = signal<PaletteCommand[]>([]);
export const paletteOpen = signal(false);

export function registerCommand(c: PaletteCommand): void {
  commands.value = [...commands.value.filter((x) => x.id !== c.id), c];
}

export function runCommand(id: string): boolean {
  const c = commands.value.find((x) => x.id === id);
  if (!c || (c.when && !c.when())) return false;
  paletteOpen.value = false;
  void c.run();
  return true;
}

export function followMenu(): void {
  on("menu-invoke", (id) => {
    if (typeof id === "string") runCommand(id);
  });
}
