// The registry of the native menu's item ids: every id the menu sends with `menu-invoke` has an
// entry, either an action or the mark of a feature not built yet (which shows a notice).
export type MenuAction = () => void | Promise<void>;

// The ids of the menu's items and check items, in the menu's order.
export const MENU_ITEM_IDS = [
  "app.about", "app.openSettings",
  "binder.newDocument", "binder.newFolder", "app.saveAsArchive", "app.openArchive", "app.compile", "app.closeProject",
  "editor.undo", "editor.redo", "app.ask", "editor.addComment",
  "view.toggleSearch", "view.toggleInspector", "view.toggleHideChrome", "view.openContinuous", "view.cycleFocus",
  "view.toggleTypewriter", "view.splitHorizontal", "view.splitVertical", "view.unsplit", "help.startTour",
  "editor.bold", "editor.italic", "editor.strike", "editor.code", "editor.heading1", "editor.heading2",
  "editor.heading3", "editor.bulletList", "editor.orderedList", "editor.blockquote", "editor.codeBlock",
  "editor.link", "editor.horizontalRule",
  "tools.statistics",
  "tools.repetitionHighlight", "tools.rhymeHighlight", "tools.adjectiveHighlight", "tools.adverbHighlight",
  "tools.gerundHighlight", "tools.structureSkeletonHighlight", "tools.structureOpeningsHighlight",
  "tools.structureLengthHighlight", "tools.structureAdverbPileupHighlight", "tools.structureNominalHighlight",
  "tools.structureGerundFreqHighlight", "tools.structureAdjPositionHighlight", "tools.structureIngOpenerHighlight",
  "tools.multipleSpacesHighlight",
] as const;

export type MenuId = (typeof MENU_ITEM_IDS)[number];

export type Outcome = "ran" | "unavailable" | "unknown" | "failed";

export class MenuRegistry {
  private readonly actions = new Map<string, MenuAction | null>();

  constructor(private readonly onFailure: (e: unknown) => void = () => undefined) {}

  // `null` marks an id whose feature is not built yet.
  register(id: MenuId, action: MenuAction | null): void {
    this.actions.set(id, action);
  }

  has(id: string): boolean {
    return this.actions.has(id);
  }

  missing(): MenuId[] {
    return MENU_ITEM_IDS.filter((id) => !this.actions.has(id));
  }

  async run(id: string): Promise<Outcome> {
    if (!this.actions.has(id)) return "unknown";
    const action = this.actions.get(id);
    if (!action) return "unavailable";
    try {
      await action();
      return "ran";
    } catch (e) {
      this.onFailure(e);
      return "failed";
    }
  }
}
