// The top bar: one row. The project's name and its tools on the left, the writing modes and
// the panes on the right, then the palette and the settings place, which holds the
// application's settings (appearance, writing aids, services) so the bar stays one row.
import type { ComponentChildren } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { locale, t } from "../i18n";
import { runCommand, paletteOpen } from "../stores/palette";
import { goHome, project } from "../stores/project";
import { setWritingMode, writingMode } from "../stores/projectMeta";
import { binderOpen, inspectorOpen } from "../stores/settings";
import { setDistractionFree, writingPanelOpen } from "../stores/actions";
import { placeOpen, closePlace, openPlace } from "../stores/settingsPlace";
import { topBarItems } from "./Panels";
import { ProjectSettingsButton } from "./ProjectSettings";
import { SearchButton } from "./Search";
import { StatisticsButton } from "./Statistics";

function Icon({ d }: { d: string }) {
  return (
    <svg class="icon" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true">
      <path d={d} fill="none" stroke="currentColor" stroke-width="1.2" stroke-linecap="round" stroke-linejoin="round" />
    </svg>
  );
}

const ICONS = {
  binder: "M1.5 2.5h13v11h-13z M6 2.5v11",
  inspector: "M1.5 2.5h13v11h-13z M10 2.5v11",
  fullscreen: "M1.5 5.5v-4h4 M10.5 1.5h4v4 M14.5 10.5v4h-4 M5.5 14.5h-4v-4",
  focus: "M8 3.5a4.5 4.5 0 1 1 0 9a4.5 4.5 0 0 1 0-9z M8 7.2a.8.8 0 1 1 0 1.6a.8.8 0 0 1 0-1.6z",
  typewriter: "M2 4.5h12 M2 8h12 M2 11.5h12 M8 6.3v3.4",
  gear: "M8 5.6a2.4 2.4 0 1 1 0 4.8a2.4 2.4 0 0 1 0-4.8z M8 1.5v2 M8 12.5v2 M1.5 8h2 M12.5 8h2 M3.4 3.4l1.4 1.4 M11.2 11.2l1.4 1.4 M3.4 12.6l1.4-1.4 M11.2 4.8l1.4-1.4",
};

// A toggle of the top bar: its state read out as pressed or not.
function Toggle(props: { id: string; on: boolean; label: string; keys?: string; onClick: () => void; children: ComponentChildren }) {
  const title = props.keys ? `${props.label} (${props.keys})` : props.label;
  return (
    <button id={props.id} class="toggle" aria-pressed={props.on} title={title} aria-label={props.label} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function ModeToggles() {
  const m = writingMode.value;
  return (
    <div class="mode-toggles" role="group" aria-label={t("top.modes")}>
      <Toggle id="toggle-focus" on={m.focus} label={t("cmd.toggleFocus")} onClick={() => runCommand("view.toggleFocus")}>
        <Icon d={ICONS.focus} />
      </Toggle>
      <Toggle id="toggle-typewriter" on={m.typewriter} label={t("cmd.toggleTypewriter")} keys="Ctrl+Shift+T" onClick={() => void setWritingMode({ typewriter: !m.typewriter })}>
        <Icon d={ICONS.typewriter} />
      </Toggle>
      <Toggle id="toggle-df" on={m.distraction_free} label={t("cmd.distractionFree")} keys="Ctrl+Shift+D" onClick={() => void setDistractionFree(!m.distraction_free)}>
        <Icon d={ICONS.fullscreen} />
      </Toggle>
      <Toggle id="writing-toggle" on={writingPanelOpen.value} label={t("writing.title")} onClick={() => (writingPanelOpen.value = !writingPanelOpen.value)}>
        <span class="glyph">Aa</span>
      </Toggle>
      <Toggle id="toggle-inspector" on={inspectorOpen.value} label={t("cmd.toggleInspector")} keys="Ctrl+Shift+I" onClick={() => runCommand("view.toggleInspector")}>
        <Icon d={ICONS.inspector} />
      </Toggle>
    </div>
  );
}

// The labels fold into their icons when the bar would otherwise squeeze the project's name
// below a readable width, or not hold its items at all: first those of the bar's ends (fold-1),
// then those of the tools (fold-2). Measured unfolded each time the bar's width, its language
// or the name changes.
const NAME_MIN = 220;
const FOLDS = ["fold-1", "fold-2"];

function useFold(bar: { current: HTMLElement | null }, deps: unknown[]): void {
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    const tight = () => {
      const name = el.querySelector<HTMLElement>("#project-name");
      return (name !== null && name.scrollWidth > name.clientWidth && name.clientWidth < NAME_MIN) || el.scrollWidth > el.clientWidth + 1;
    };
    const fit = () => {
      el.classList.remove(...FOLDS);
      for (const fold of FOLDS) {
        if (!tight()) break;
        el.classList.add(fold);
      }
    };
    fit();
    const watch = new ResizeObserver(fit);
    watch.observe(el);
    return () => watch.disconnect();
  }, deps);
}

export function TopBar() {
  const p = project.value;
  const bar = useRef<HTMLElement>(null);
  useFold(bar, [locale.value, p?.name, topBarItems.value.length]);
  return (
    <header class="top-bar" ref={bar}>
      {p ? (
        <>
          <button id="go-home" class="quiet" title={t("top.home")} onClick={() => void goHome()}>
            <span aria-hidden="true">←</span> <span class="label end">{t("top.home")}</span>
          </button>
          <Toggle id="toggle-binder" on={binderOpen.value} label={t("cmd.toggleBinder")} keys="Ctrl+Shift+B" onClick={() => runCommand("view.toggleBinder")}>
            <Icon d={ICONS.binder} />
          </Toggle>
          <h1 id="project-name" title={p.name}>{p.name}</h1>
          <div class="project-tools">
            <SearchButton />
            <StatisticsButton />
            <ProjectSettingsButton />
          </div>
        </>
      ) : (
        <h1>{t("app.title")}</h1>
      )}
      <span class="spacer" />
      {topBarItems.value.map((item) => (
        <span key={item.id} class="top-bar-item">{item.render()}</span>
      ))}
      {p && <ModeToggles />}
      <button id="palette-button" class="quiet" title={`${t("cmd.palette")} (Ctrl+K)`} onClick={() => (paletteOpen.value = true)}>
        <span class="label end">{t("top.commands")}</span> <kbd>Ctrl K</kbd>
      </button>
      <button
        id="open-settings"
        class="quiet"
        aria-haspopup="dialog"
        aria-expanded={placeOpen.value}
        aria-controls="settings-place"
        title={t("chrome.settingsHint")}
        onClick={() => (placeOpen.value ? closePlace() : openPlace())}
      >
        <Icon d={ICONS.gear} /> <span class="label end">{t("chrome.settings")}</span>
      </button>
    </header>
  );
}
