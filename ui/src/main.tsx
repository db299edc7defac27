import { render, type ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { LOCALES, locale, t, type Locale } from "./i18n";
import { invoke, listen } from "./ipc";
import { followBinderEvents, selected } from "./stores/binder";
import { flushAll } from "./stores/editor";
import { goHome, loadHome, project } from "./stores/project";
import { binderOpen, binderWidth, inspectorOpen, loadSettings, setLocale, setTheme, theme, THEMES, type Theme } from "./stores/settings";
import { followWindowClose } from "./stores/close";
import { onGlobalKey, registerWriterCommands, setDistractionFree, writingPanelOpen } from "./stores/actions";
import { paletteOpen, runCommand } from "./stores/palette";
import { setWritingMode, writingMode } from "./stores/projectMeta";
import { AssistantSettingsButton } from "./views/AssistantSettings";
import { BackupsLayer, registerBackups } from "./views/Backups";
import { Binder, BinderSplitter } from "./views/Binder";
import { Editor } from "./views/Editor";
import { Home } from "./views/Home";
import { registerSnapshotsTab } from "./views/Snapshots";
import { CloseDialog, ConflictDialog, Inspector, StatusBar, Toasts, topBarItems } from "./views/Panels";
import { Palette } from "./views/Palette";
import { WritingPanel } from "./views/Writing";
import { GrammarSettings } from "./views/GrammarSettings";
import { SyncSettings } from "./views/SyncSettings";
import { StoryBibleImport } from "./views/StoryBibleImport";
import { dictionariesOpen, SpellingDictionaries } from "./views/SpellingDictionaries";
import { ProjectSettingsButton, ProjectSettingsDialog } from "./views/ProjectSettings";
import { SearchButton, SearchPanel } from "./views/Search";
import { StatisticsButton, StatisticsDialog } from "./views/Statistics";
import { followComments } from "./stores/comments";
import { followProjectMeta } from "./stores/projectSettings";
import { followSearchMenu } from "./stores/search";
import { registerImportManuscript } from "./stores/import-manuscript";
import { ImportManuscriptDialog } from "./views/ImportManuscript";
import { followLanguagePacks, refreshPacks } from "./stores/languageTools";
import { LanguageTools, LanguageToolsButton } from "./views/LanguageTools";
import { ThesaurusButton, ThesaurusPanel } from "./views/Thesaurus";
import { BackgroundDialog, BackgroundLayer } from "./views/Background";
import { MenuNotice } from "./views/MenuNotice";
import { routeApp, followWindows } from "./views/Windows";
import "./style.css";

// Events the diagnostics list shows as they arrive (read by the end-to-end tests).
const WATCHED_EVENTS = ["app_ready", "velm-file-opened", "menu-invoke", "document-changed", "autosave_done"];

// Start-up marks in the log (target "frontend::startup"), read by the start-up benchmark.
function mark(message: string): Promise<unknown> {
  return invoke("log_event", { level: "info", target: "startup", message }).catch(() => undefined);
}

interface Received {
  event: string;
  payload: unknown;
}

// The version and the events received: hidden, for support and the tests.
function Diagnostics() {
  const [version, setVersion] = useState<string>("…");
  const [events, setEvents] = useState<Received[]>([]);
  useEffect(() => {
    const unlisteners = WATCHED_EVENTS.map((event) =>
      listen(event, (payload) => setEvents((list) => [...list.slice(-200), { event, payload }])),
    );
    invoke<string>("get_app_version")
      .then((v) => {
        setVersion(v);
        void mark(`first reply ${performance.now().toFixed(1)} ms`);
      })
      .catch((e: unknown) => setVersion(`unavailable (${JSON.stringify(e)})`));
    return () => unlisteners.forEach((u) => u());
  }, []);
  return (
    <div id="diagnostics" hidden>
      <span id="version">{version}</span>
      <ul id="events">
        {events.map((e, i) => (
          <li key={i} data-event={e.event}>
            {e.event}: {JSON.stringify(e.payload)}
          </li>
        ))}
      </ul>
    </div>
  );
}

// A toggle of the top bar: its state read out as pressed or not.
function Toggle(props: { id: string; on: boolean; label: string; keys?: string; onClick: () => void; children: ComponentChildren }) {
  const title = props.keys ? `${props.label} (${props.keys})` : props.label;
  return (
    <button id={props.id} class="toggle" aria-pressed={props.on} title={title} aria-label={props.label} onClick={props.onClick}>
      {props.children}
    </button>
  );
}

function TopBar() {
  const p = project.value;
  const m = writingMode.value;
  return (
    <header class="top-bar">
      {p ? (
        <>
          <button id="go-home" onClick={() => void goHome()}>← {t("top.home")}</button>
          <Toggle id="toggle-binder" on={binderOpen.value} label={t("cmd.toggleBinder")} keys="Ctrl+Shift+B" onClick={() => runCommand("view.toggleBinder")}>
            <svg class="icon" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true"><path d="M1.5 2.5h13v11h-13z M6 2.5v11" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
          </Toggle>
          <h1 id="project-name">{p.name}</h1>
          <SearchButton /><StatisticsButton /><ProjectSettingsButton /><ThesaurusButton />
        </>
      ) : (
        <h1>{t("app.title")}</h1>
      )}
      <span class="spacer" />
      {topBarItems.value.map((item) => (
        <span key={item.id} class="top-bar-item">{item.render()}</span>
      ))}
      {p && (
        <div class="mode-toggles" role="group" aria-label={t("top.modes")}>
          <Toggle id="toggle-focus" on={m.focus} label={t("cmd.toggleFocus")} keys="Ctrl+Shift+F" onClick={() => runCommand("view.toggleFocus")}>
            {t("top.focus")}
          </Toggle>
          <Toggle id="toggle-typewriter" on={m.typewriter} label={t("cmd.toggleTypewriter")} keys="Ctrl+Shift+T" onClick={() => void setWritingMode({ typewriter: !m.typewriter })}>
            {t("top.typewriter")}
          </Toggle>
          <Toggle id="toggle-df" on={m.distraction_free} label={t("cmd.distractionFree")} keys="F11" onClick={() => void setDistractionFree(!m.distraction_free)}>
            <svg class="icon" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true"><path d="M1.5 5.5v-4h4 M10.5 1.5h4v4 M14.5 10.5v4h-4 M5.5 14.5h-4v-4" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
          </Toggle>
          <Toggle id="writing-toggle" on={writingPanelOpen.value} label={t("writing.title")} onClick={() => (writingPanelOpen.value = !writingPanelOpen.value)}>
            Aa
          </Toggle>
          <Toggle id="toggle-inspector" on={inspectorOpen.value} label={t("cmd.toggleInspector")} keys="Ctrl+Shift+I" onClick={() => runCommand("view.toggleInspector")}>
            <svg class="icon" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true"><path d="M1.5 2.5h13v11h-13z M10 2.5v11" fill="none" stroke="currentColor" stroke-width="1.2" /></svg>
          </Toggle>
        </div>
      )}
      <button id="palette-button" class="quiet" title={`${t("cmd.palette")} (Ctrl+K)`} onClick={() => (paletteOpen.value = true)}>
        {t("top.commands")} <kbd>Ctrl K</kbd>
      </button>
      <AssistantSettingsButton />
      <LanguageToolsButton />
      <button id="open-dictionaries" onClick={() => (dictionariesOpen.value = true)}>{t("dictionaries.open")}</button>
      <label class="compact">
        <span class="sr-only">{t("top.theme")}</span>
        <select id="theme" value={theme.value} onChange={(e) => void setTheme(e.currentTarget.value as Theme)} title={t("top.theme")}>
          {THEMES.map((th) => (
            <option value={th} key={th}>{t(`theme.${th}`)}</option>
          ))}
        </select>
      </label>
      <label class="compact">
        <span class="sr-only">{t("top.language")}</span>
        <select id="locale" value={locale.value} onChange={(e) => void setLocale(e.currentTarget.value as Locale)} title={t("top.language")}>
          {LOCALES.map((l) => (
            <option value={l} key={l}>{l === "en" ? "English" : "Español"}</option>
          ))}
        </select>
      </label>
      <GrammarSettings />
      <SyncSettings />
    </header>
  );
}

// Binder | handle | editor | inspector. Side panels of other features go into the inspector's
// tabs (registerInspectorTab in views/Panels).
function ProjectScreen() {
  const df = writingMode.value.distraction_free;
  const showBinder = binderOpen.value && !df;
  const showInspector = inspectorOpen.value && !df;
  const columns = [showBinder ? `${binderWidth.value}px auto` : "", "minmax(0, 1fr)", showInspector ? "17rem" : ""].filter(Boolean).join(" ");
  return (
    <div class="project-screen" data-selected={selected.value ?? ""} style={{ gridTemplateColumns: columns }}>
      {showBinder && <Binder />}
      {showBinder && <BinderSplitter />}
      <Editor />
      {showInspector && <Inspector />}
      {writingPanelOpen.value && !df && <WritingPanel />}
    </div>
  );
}

function App() {
  useEffect(() => {
    followBinderEvents();
    followProjectMeta(), followComments(), followSearchMenu();
    followWindowClose();
    registerWriterCommands();
    registerImportManuscript();
    followLanguagePacks(), void refreshPacks();
    registerSnapshotsTab(), registerBackups();
    followWindows(); // the menu's items, the popups and the mascot
    void loadSettings();
    void loadHome();
    // The first paint, for the start-up benchmark.
    requestAnimationFrame(() => {
      document.body.dataset.painted = "true";
      void mark(`first paint ${performance.now().toFixed(1)} ms`);
    });
    const beforeUnload = () => void flushAll();
    window.addEventListener("beforeunload", beforeUnload);
    document.addEventListener("visibilitychange", beforeUnload);
    window.addEventListener("keydown", onGlobalKey);
    return () => {
      window.removeEventListener("beforeunload", beforeUnload);
      window.removeEventListener("keydown", onGlobalKey);
    };
  }, []);
  const df = project.value !== null && writingMode.value.distraction_free;
  return (
    <div class={df ? "app distraction-free" : "app"}>
      <BackgroundLayer />
      {!df && <TopBar />}
      {project.value ? <ProjectScreen /> : <Home />}
      {project.value && !df && <StatusBar />}
      {df && <p class="df-hint" aria-live="polite">{t("top.dfHint")}</p>}
      {project.value && <><SearchPanel /><StatisticsDialog /><ProjectSettingsDialog /><ThesaurusPanel /></>}
      <ConflictDialog />
      <CloseDialog />
      <Palette />
      <StoryBibleImport />
      <BackupsLayer />
      <ImportManuscriptDialog />
      <SpellingDictionaries />
      <LanguageTools />
      <Toasts />
      <MenuNotice />
      <BackgroundDialog />
      <Diagnostics />
    </div>
  );
}

render(routeApp(location.hash) ?? <App />, document.getElementById("root")!);
