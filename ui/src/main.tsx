import { render } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { t } from "./i18n";
import { invoke, listen } from "./ipc";
import { followBinderEvents, selected } from "./stores/binder";
import { flushAll } from "./stores/editor";
import { loadHome, project } from "./stores/project";
import { binderOpen, binderWidth, inspectorOpen, loadSettings } from "./stores/settings";
import { followWindowClose } from "./stores/close";
import { onGlobalKey, registerWriterCommands, writingPanelOpen } from "./stores/actions";
import { writingMode } from "./stores/projectMeta";
import { BackupsLayer, registerBackups } from "./views/Backups";
import { Binder, BinderSplitter } from "./views/Binder";
import { Editor } from "./views/Editor";
import { Home } from "./views/Home";
import { registerSnapshotsTab } from "./views/Snapshots";
import { CloseDialog, ConflictDialog, Toasts } from "./views/Dialogs";
import { Inspector, StatusBar } from "./views/Panels";
import { Palette } from "./views/Palette";
import { WritingPanel } from "./views/Writing";
import { StoryBibleImport } from "./views/StoryBibleImport";
import { SpellingDictionaries } from "./views/SpellingDictionaries";
import { ProjectSettingsDialog } from "./views/ProjectSettings";
import { SearchPanel } from "./views/Search";
import { StatisticsDialog } from "./views/Statistics";
import { followComments } from "./stores/comments";
import { followWordTarget } from "./stores/wordTarget";
import { followSearchMenu } from "./stores/search";
import { registerImportManuscript } from "./stores/import-manuscript";
import { ImportManuscriptDialog } from "./views/ImportManuscript";
import { followLanguagePacks, refreshPacks } from "./stores/languageTools";
import { LanguageTools } from "./views/LanguageTools";
import { ThesaurusPanel } from "./views/Thesaurus";
import { BackgroundDialog, BackgroundLayer } from "./views/Background";
import { MenuNotice } from "./views/MenuNotice";
import { routeApp, followWindows } from "./views/Windows";
import { TopBar } from "./views/TopBar";
import { registerSettingsPlace, SettingsPlace } from "./views/SettingsPlace";
import { FindReplace, registerFindReplace } from "./views/FindReplace";
import "./style.css";

// Events the diagnostics list shows as they arrive (read by the end-to-end tests).
const WATCHED_EVENTS = ["app_ready", "velm-file-opened", "menu-invoke", "document-changed", "autosave_done"];

// Start-up marks in the log (target "frontend::startup"), read by the start-up benchmark.
function mark(message: string): Promise<unknown> {
  return invoke("log_event", { level: "info", target: "startup", message }).catch(() => undefined);
}

const EVENTS_KEPT = 200;

// The version and the events received: hidden, for support and the tests. Each event adds its row
// to the list directly: re-rendering the list at every event (a save's own echo among them) would
// cost the page's main thread a keystroke's worth of time.
function Diagnostics() {
  const [version, setVersion] = useState<string>("…");
  const list = useRef<HTMLUListElement>(null);
  useEffect(() => {
    const unlisteners = WATCHED_EVENTS.map((event) =>
      listen(event, (payload) => {
        const ul = list.current;
        if (!ul) return;
        const li = document.createElement("li");
        li.dataset.event = event;
        li.textContent = `${event}: ${JSON.stringify(payload)}`;
        ul.append(li);
        while (ul.childElementCount > EVENTS_KEPT) ul.firstElementChild?.remove();
      }),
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
      <ul id="events" ref={list} />
    </div>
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
    followWordTarget(), followComments(), followSearchMenu();
    followWindowClose();
    registerWriterCommands();
    registerImportManuscript();
    followLanguagePacks(), void refreshPacks();
    registerSnapshotsTab(), registerBackups();
    registerSettingsPlace(), registerFindReplace();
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
      {project.value && <><SearchPanel /><FindReplace /><StatisticsDialog /><ProjectSettingsDialog /><ThesaurusPanel /></>}
      <SettingsPlace />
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
