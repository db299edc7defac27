import { afterEach, describe, expect, it } from "vitest";
import { catalogs, LOCALES } from "../i18n";
import { commands, runCommand } from "./palette";
import { closePlace, placeOpen, placeSection, registerSettingsCommands, SECTIONS, sectionsFor, type SectionId } from "./settingsPlace";

afterEach(() => {
  closePlace();
  commands.value = [];
});

describe("the settings place", () => {
  it("holds what left the top bar, and the project's own tools only in a project", () => {
    const ids = (inProject: boolean) => sectionsFor(inProject).map((s) => s.id);
    expect(ids(true)).toEqual(["appearance", "projectSettings", "dictionaries", "thesaurus", "languageTools", "grammar", "assistant", "sync"]);
    expect(ids(false)).toEqual(["appearance", "dictionaries", "languageTools", "grammar", "assistant", "sync"]);
  });

  it.each(LOCALES)("names and explains every section in %s", (l) => {
    for (const s of SECTIONS) {
      expect(catalogs[l][s.title].trim(), s.id).not.toBe("");
      expect(catalogs[l][s.hint].trim(), s.id).not.toBe("");
    }
    expect(new Set(SECTIONS.map((s) => catalogs[l][s.title])).size).toBe(SECTIONS.length);
  });

  it("offers the sheet and each section in the palette, the project's ones only in a project", () => {
    const opened: SectionId[] = [];
    let inProject = false;
    registerSettingsCommands((id) => opened.push(id), () => inProject);
    expect(runCommand("settings.open")).toBe(true);
    expect([placeOpen.value, placeSection.value]).toEqual([true, null]);
    expect(runCommand("settings.languageTools")).toBe(true);
    expect(runCommand("settings.thesaurus")).toBe(false);
    inProject = true;
    expect(runCommand("settings.thesaurus")).toBe(true);
    expect(opened).toEqual(["languageTools", "thesaurus"]);
    const title = (id: string) => commands.value.find((c) => c.id === id)!.title();
    expect([title("settings.grammar"), title("settings.projectSettings")]).toEqual(["Settings: Grammar", "Project settings"]);
    expect(commands.value.filter((c) => c.id.startsWith("settings.")).length).toBe(SECTIONS.length + 1);
  });
});
