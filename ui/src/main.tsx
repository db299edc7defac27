import { render } from "preact";
import { useEffect, useState } from "preact/hooks";
import { LOCALES, locale, t, type Locale } from "./i18n";
import { invoke, listen } from "./ipc";
import { followBinderEvents, selected } from "./stores/binder";
import { current, flushAll, openDocument, takePendingReopen } from "./stores/editor";
import { goHome, loadHome, project } from "./stores/project";
import { loadSettings, setLocale, setTheme, theme, THEMES, type Theme } from "./stores/settings";
import { binder } from "./stores/binder";
import { AssistantSettingsButton } from "./views/AssistantSettings";
import { ArchiveActions } from "./views/Backups";
import { Binder } from "./views/Binder";
import { Editor } from "./views/Editor";
import { Home } from "./views/Home";
import { ConflictDialog, Inspector, StatusBar, Toasts } from "./views/Panels";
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
import { BackgroundButton, BackgroundLayer } from "./views/Background";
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

function TopBar() {
  const p = project.value;
  return (
    <header class="top-bar">
      {p ? (
        <>
          <button id="go-home" onClick={() => void goHome()}>← {t("top.home")}</button>
          <h1 id="project-name">{p.name}</h1>
          <SearchButton /><StatisticsButton /><ProjectSettingsButton />
        </>
      ) : (
        <h1>{t("app.title")}</h1>
      )}
      <span class="spacer" />
      <AssistantSettingsButton />
      <button id="open-dictionaries" onClick={() => (dictionariesOpen.value = true)}>{t("dictionaries.open")}</button>
      <ArchiveActions />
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
      <BackgroundButton />
    </header>
  );
}

function ProjectScreen() {
  // A document whose session was closed for a rename or move reopens at its new path.
  useEffect(() => {
    const u = takePendingReopen();
    if (u && !current.value) {
      const n = binder.value.nodes.get(u);
      if (n) void openDocument(u, n.disk_path);
    }
  }, [binder.value]);
  return (
    <div class="project-screen" data-selected={selected.value ?? ""}>
      <Binder />
      <Editor />
      <Inspector />
    </div>
  );
}

function App() {
  useEffect(() => {
    followBinderEvents();
    followProjectMeta(), followComments(), followSearchMenu();
    followWindows();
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
    return () => window.removeEventListener("beforeunload", beforeUnload);
  }, []);
  return (
    <div class="app">
      <BackgroundLayer />
      <TopBar />
      {project.value ? <ProjectScreen /> : <Home />}
      {project.value && <StatusBar />}
      {project.value && <><SearchPanel /><StatisticsDialog /><ProjectSettingsDialog /></>}
      <ConflictDialog />
      <StoryBibleImport />
      <SpellingDictionaries />
      <Toasts />
      <MenuNotice />
      <Diagnostics />
    </div>
  );
}

render(routeApp(location.hash) ?? <App />, document.getElementById("root")!);
