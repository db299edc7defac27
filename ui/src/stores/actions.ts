// The writer's own commands in the palette, with their shortcuts. Ids of the native menu's
// items ("view.toggleBinder", …) are the same, so the menu runs these.
import { plugin } from "../ipc";
import { LOCALES, t } from "../i18n";
import { binder, createNode, duplicate, moveAmongSiblings, renaming, selected, trash } from "./binder";
import { showError } from "./errors";
import { commands, paletteOpen, registerCommand, runCommand } from "./palette";
import { goHome, project } from "./project";
import { setWritingMode, writingMode } from "./projectMeta";
import { bibleRoot, duplicateBibleNode, isBibleNode } from "./storyBible";
import { setLocale, setTheme, THEMES, togglePane } from "./settings";
import { keyOf } from "../lib/keys";
import { modalShown } from "../lib/modal-focus";
import { signal } from "@preact/signals";

export const writingPanelOpen = signal(false);

const inProject = () => project.value !== null;

export async function setDistractionFree(on: boolean): Promise<void> {
  await setWritingMode({ distraction_free: on });
  await plugin("window|set_fullscreen", { fullscreen: on }).catch(showError);
}

export function registerWriterCommands(): void {
  registerCommand({ id: "palette.open", title: () => t("cmd.palette"), keys: "Ctrl+K", run: () => (paletteOpen.value = true) });
  registerCommand({ id: "binder.newDocument", title: () => t("binder.newDocument"), keys: "Ctrl+N", when: inProject, run: () => createNode("document") });
  registerCommand({ id: "binder.newFolder", title: () => t("binder.newFolder"), keys: "Ctrl+Shift+N", when: inProject, run: () => createNode("folder") });
  // The binder's own keys, shown here; they act in the tree only (Delete in a text field deletes).
  const nodeChosen = () => inProject() && selected.value !== null;
  registerCommand({ id: "binder.rename", title: () => t("binder.rename"), keys: "F2", local: true, when: nodeChosen, run: () => (renaming.value = selected.value) });
  registerCommand({ id: "binder.trash", title: () => t("binder.trash"), keys: "Delete", local: true, when: nodeChosen, run: () => selected.value && trash(selected.value) });
  // A story-bible node is copied by the story bible (the manuscript's duplicate refuses it); the
  // story bible's own folder by neither, and the writer is told so.
  const duplicateChosen = () => {
    const node = selected.value ? binder.value.nodes.get(selected.value) : undefined;
    if (!node) return;
    if (node.ulid === bibleRoot.value?.ulid) return showError(new Error(t("binder.duplicateBibleRoot")));
    return isBibleNode(node) ? duplicateBibleNode(node.ulid) : duplicate(node.ulid);
  };
  registerCommand({ id: "binder.duplicate", title: () => t("binder.duplicate"), when: nodeChosen, run: duplicateChosen });
  registerCommand({ id: "binder.moveUp", title: () => t("binder.moveUp"), keys: "Ctrl+↑", local: true, when: nodeChosen, run: () => selected.value && moveAmongSiblings(selected.value, true) });
  registerCommand({ id: "binder.moveDown", title: () => t("binder.moveDown"), keys: "Ctrl+↓", local: true, when: nodeChosen, run: () => selected.value && moveAmongSiblings(selected.value, false) });
  registerCommand({ id: "view.toggleBinder", title: () => t("cmd.toggleBinder"), keys: "Ctrl+Shift+B", when: inProject, run: () => togglePane("binder") });
  registerCommand({ id: "view.toggleInspector", title: () => t("cmd.toggleInspector"), keys: "Ctrl+Shift+I", when: inProject, run: () => togglePane("inspector") });
  registerCommand({
    id: "view.distractionFree",
    title: () => t("cmd.distractionFree"),
    // The menu's Hide Chrome item: the window takes F11 for its own full screen before the page.
    keys: "Ctrl+Shift+D",
    when: inProject,
    run: () => setDistractionFree(!writingMode.value.distraction_free),
  });
  // No keys: Ctrl+Shift+F is the menu's focus-mode cycle, which the window runs before the page.
  registerCommand({
    id: "view.toggleFocus",
    title: () => t("cmd.toggleFocus"),
    when: inProject,
    run: () => {
      const m = writingMode.value;
      return setWritingMode({ focus: !m.focus, focus_unit: m.focus_unit === "off" ? "sentence" : m.focus_unit });
    },
  });
  registerCommand({ id: "view.focusSentence", title: () => t("cmd.focusSentence"), when: inProject, run: () => setWritingMode({ focus: true, focus_unit: "sentence" }) });
  registerCommand({ id: "view.focusParagraph", title: () => t("cmd.focusParagraph"), when: inProject, run: () => setWritingMode({ focus: true, focus_unit: "paragraph" }) });
  registerCommand({
    id: "view.toggleTypewriter",
    title: () => t("cmd.toggleTypewriter"),
    keys: "Ctrl+Shift+T",
    when: inProject,
    run: () => setWritingMode({ typewriter: !writingMode.value.typewriter }),
  });
  registerCommand({ id: "view.writing", title: () => t("writing.title"), when: inProject, run: () => (writingPanelOpen.value = true) });
  registerCommand({ id: "file.home", title: () => t("top.home"), when: inProject, run: () => goHome() });
  for (const th of THEMES) registerCommand({ id: `theme.${th}`, title: () => t("cmd.theme", { theme: t(`theme.${th}`) }), run: () => setTheme(th) });
  for (const l of LOCALES) registerCommand({ id: `locale.${l}`, title: () => (l === "en" ? "Interface in English" : "Interfaz en español"), run: () => setLocale(l) });
}

// The shortcuts of the commands, for the whole page. Escape leaves distraction-free mode.
export function onGlobalKey(e: KeyboardEvent): void {
  if (e.defaultPrevented || modalShown()) return;
  const k = keyOf(e);
  if (k === "Escape" && writingMode.value.distraction_free && inProject() && !paletteOpen.value) {
    e.preventDefault();
    void setDistractionFree(false);
    return;
  }
  const id =
    k === "Ctrl+Shift+P" ? "palette.open"
    : k === "F11" ? "view.distractionFree" // where the window leaves F11 to the page
    : commands.value.find((c) => c.keys === k && !c.local)?.id;
  if (id && runCommand(id)) e.preventDefault();
}
