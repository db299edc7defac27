// The command palette: every action a writer can take by keyboard, in one list. Features add
// theirs with registerCommand; a native menu item the menu's registry does not know runs the
// command registered under its id (stores/menu).
import { signal } from "@preact/signals";

export interface PaletteCommand {
  id: string;
  title: () => string;
  keys?: string; // the shortcut, as shown
  local?: boolean; // the keys act only where the command's place has the focus (the binder's tree)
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
