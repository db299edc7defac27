/*
 * Assembles the application: build_app creates the App, registers one object per managed state
 * under its type and name, then the plugins, the command bodies and finally the dispatcher. Engine
 * settings come from a single set of defaults with the environment's overrides applied, and the
 * small templates turn a language's settings into its engine state. A missing help corpus or sound
 * bundle does not stop the start; it only changes the initial content of the state concerned.
 */
#include "velmora/app/build_app.hpp"

#include "velmora/app/states.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace {

constexpr std::string_view kBuildAppLogTarget = "velmora_app::build_app";

template <typename T, typename... A>
std::shared_ptr<Guarded<T>> guarded(A&&... args) {
  // The braces initialise T in order, so the arguments must follow the order of its fields;
  // AmbientSoundsRecord, for example, takes the status first and the config second. The finished
  // value is then moved behind the lock.
  return std::make_shared<Guarded<T>>(T{std::forward<A>(args)...});
}

template <typename State>
void manage_language_engine(ManagedStates& states, std::string_view name, const LanguageDataConfig& config) {
  auto state = std::make_shared<State>();
  state->engine = guarded<LanguageEngine>(config, EngineStatus::not_installed, nullptr);
  states.manage<State>(name, std::move(state));
}

// State is a separate type for each language although both derive from the same base, which lets
// the two engines be registered side by side. The engine is set before the state is handed over,
// so nobody can fetch the state with an unset handle. The rhyme, part-of-speech and thesaurus
// templates below follow the same pattern.
template <typename State>
void manage_lemmatizer(ManagedStates& states, std::string_view name, const LanguageDataConfig& config) {
  auto state = std::make_shared<State>();
  state->engine = lemmatization::new_lemmatizer({config.data_dir, config.lang, config.source.url, config.source.sha256});
  states.manage<State>(name, std::move(state));
}

template <typename State>
void manage_rhyme(ManagedStates& states, std::string_view name, const LanguageDataConfig& config) {
  auto state = std::make_shared<State>();
  state->engine = rhyme::new_rhyme_engine({config.data_dir, config.lang, config.source.url, config.source.sha256});
  states.manage<State>(name, std::move(state));
}

template <typename State>
void manage_pos(ManagedStates& states, std::string_view name, const LanguageDataConfig& config) {
  auto state = std::make_shared<State>();
  state->engine = pos::new_pos_tagger({config.data_dir, config.lang, config.source.url, config.source.sha256});
  states.manage<State>(name, std::move(state));
}

template <typename State>
void manage_thesaurus(ManagedStates& states, std::string_view name, const LanguageDataConfig& config) {
  auto state = std::make_shared<State>();
  state->engine = thesaurus::new_thesaurus({config.data_dir, config.lang, config.source.url, config.source.sha256});
  states.manage<State>(name, std::move(state));
}

}  // namespace

// The answer rests on the version record alone: a missing or unreadable file, invalid JSON or a
// top level that is not an object all count as not installed.
bool is_bundle_installed(const std::filesystem::path& folder, std::string_view digest) {
  const auto bytes = util_io::read_file_bytes(folder / ".version.json");
  if (!bytes) {
    return false;
  }
  auto parsed = util_io::json::parse(*bytes);
  if (!parsed || !parsed->is_object()) {
    return false;
  }
  // Member names are ignored; one top-level string equal to the digest is enough. The comparison
  // is exact, so a digest in another letter case does not match, and nested values are not
  // searched.
  for (const auto& member : parsed->members()) {
    if (member.value.is_string() && member.value.as_string() == digest) {
      return true;
    }
  }
  return false;
}

// States come first, so that register_commands and whatever the bodies capture can rely on them
// being registered. The returned handle shares ownership of the App.
AppHandle build_app(AppOptions options, const RegisterCommands& register_commands) {
  auto app = std::make_shared<App>(std::move(options));
  ManagedStates& s = app->states();
  // Read once, so all engine states below are built from the same settings.
  const EngineDefaults defaults = engine_defaults(environment_overrides());

  {
    const LanguageToolConfig& d = defaults.languagetool;
    // The two empty optionals are the Java runtime's address and digest; they are filled together
    // below, only when the defaults name a runtime.
    languagetool::LtConfig config{d.install_dir, d.version, d.archive.url, d.archive.sha256, std::nullopt, std::nullopt,
                                  d.startup_timeout};
    if (d.java_runtime) {
      config.jre_url = d.java_runtime->url;
      config.jre_sha256 = d.java_runtime->sha256;
    }
    s.manage<LanguageToolState>("LanguageToolState",
                                std::make_shared<LanguageToolState>(languagetool::make_languagetool_state(std::move(config))));
  }
  {
    auto assistant = std::make_shared<AssistantEngineState>();
    // Status and settings are stored twice, once in the record and once in the backend, each
    // behind its own lock, so a reader of the record need not wait for a holder of the backend.
    assistant->record = guarded<AssistantRecord>(AssistantStatus{}, defaults.assistant);
    assistant->engine = guarded<AssistantEngine>(defaults.assistant, AssistantStatus{}, defaults.assistant.data_dir, false);
    assistant->cancel_pull = std::make_shared<std::atomic<bool>>(false);
    assistant->indexing = std::make_shared<std::atomic<bool>>(false);
    s.manage<AssistantEngineState>("AssistantEngineState", std::move(assistant));
  }
  {
    auto router = std::make_shared<AssistantRouterState>();
    // Without its corpus the router still runs; it only has no help answers.
    auto file = app->folders().help_corpus_file();
    // Failing to find the file's location and failing to read it end in the same error text, so a
    // single warning covers both.
    std::expected<std::vector<CorpusEntry>, std::string> corpus =
        file ? read_help_corpus(*file) : std::unexpected(file.error().message);
    if (corpus) {
      router->corpus = std::move(*corpus);
    } else {
      util_io::log_warn(kBuildAppLogTarget, "assistant: help corpus not loaded: {}", corpus.error());
    }
    s.manage<AssistantRouterState>("AssistantRouterState", std::move(router));
  }
  // These states need no settings; their member initialisers give the starting values, such as an
  // endpoint that is not paused.
  s.manage<McpState>("McpState", std::make_shared<McpState>());
  s.manage<PopupGeometryCache>("PopupGeometryCache", std::make_shared<PopupGeometryCache>());
  s.manage<SupertonicState>("SupertonicState", std::make_shared<SupertonicState>());

  for (const char* plugin : {"dialog", "fs", "store", "opener"}) {
    app->register_plugin(plugin);
  }

  s.manage<BinderState>("BinderState", std::make_shared<BinderState>());
  s.manage<HashRegistryState>("HashRegistryState", std::make_shared<HashRegistryState>());
  s.manage<WatcherState>("WatcherState", std::make_shared<WatcherState>());
  s.manage<BackupState>("BackupState", std::make_shared<BackupState>());
  // Starts at the 30 minutes set in the type's initialiser.
  s.manage<BackupIntervalState>("BackupIntervalState", std::make_shared<BackupIntervalState>());
  s.manage<SearchState>("SearchState", std::make_shared<SearchState>());
  s.manage<SnapshotState>("SnapshotState", std::make_shared<SnapshotState>());
  s.manage<ReadAloudExportState>("ReadAloudExportState", std::make_shared<ReadAloudExportState>());
  s.manage<SpellcheckState>("SpellcheckState", std::make_shared<SpellcheckState>());
  s.manage<PopupWindowsState>("PopupWindowsState", std::make_shared<PopupWindowsState>());

  {
    const RcloneConfig& d = defaults.rclone;
    s.manage<RcloneState>("RcloneState", std::make_shared<RcloneState>(rclone::make_rclone_state(
                                             {d.install_dir, d.version, d.archive.url, d.archive.sha256, d.startup_timeout})));
  }
  s.manage<CloudSyncState>("CloudSyncState", std::make_shared<CloudSyncState>());

  manage_thesaurus<ThesaurusEnState>(s, "ThesaurusEnState", defaults.thesaurus_en);
  manage_thesaurus<ThesaurusEsState>(s, "ThesaurusEsState", defaults.thesaurus_es);
  manage_lemmatizer<LemmatizationEnState>(s, "LemmatizationEnState", defaults.lemmatization_en);
  manage_lemmatizer<LemmatizationEsState>(s, "LemmatizationEsState", defaults.lemmatization_es);
  manage_rhyme<RhymeEnState>(s, "RhymeEnState", defaults.rhyme_en);
  manage_rhyme<RhymeEsState>(s, "RhymeEsState", defaults.rhyme_es);
  manage_pos<PosEnState>(s, "PosEnState", defaults.pos_en);
  manage_pos<PosEsState>(s, "PosEsState", defaults.pos_es);

  {
    auto ambient = std::make_shared<FocusNoiseState>();
    AmbientSoundsStatus status;
    // The disk is consulted here once, so the sounds are reported as ready from the start when the
    // recorded digest equals the one in the settings; after a change of that digest an older
    // bundle shows as not installed.
    status.kind = is_bundle_installed(defaults.ambient_sounds.folder, defaults.ambient_sounds.bundle.sha256)
                      ? AmbientSoundsStatus::Kind::ready
                      : AmbientSoundsStatus::Kind::not_installed;
    ambient->record = guarded<AmbientSoundsRecord>(status, defaults.ambient_sounds);
    s.manage<FocusNoiseState>("FocusNoiseState", std::move(ambient));
  }
  s.manage<PendingVelmFile>("PendingVelmFile", std::make_shared<PendingVelmFile>());

  // An empty function is allowed and skipped; the registry then receives no bodies from this call.
  if (register_commands) {
    register_commands(app->commands());
  }
  // Installed last, after the bodies have been added, so the dispatcher is not put in place over a
  // half-filled registry.
  app->install_dispatcher();
  return app;
}

}  // namespace velmora::app
