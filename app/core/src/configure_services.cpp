/*
 * Sets up the engines' shared state when the app starts: folders, download sources, install
 * status, assistant models, cloud connection and spelling dictionaries. configure_services
 * resolves and creates the data folder, then runs the helpers above it in a fixed order, since
 * later ones read what earlier ones wrote. The helpers share nothing but the state objects held by
 * App, and they reach the records, configs and statuses there through lock_engine. Disk and
 * process checks are left to EngineServices, whose answers are turned into status kinds here. When
 * the data folder cannot be had, the engines stay unconfigured and the spelling catalogue alone is
 * loaded.
 */
#include "velmora/app/configure_services.hpp"

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "configure_services_lock.hpp"
#include "velmora/app/engine_defaults.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/states.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using detail::lock_engine;

namespace {

// Mirrors saved in the settings ("downloads.<source id>.url" / ".sha256"), read now that the
// settings can be; a mirror named in the environment (tests, one run) still goes first. Before
// the install checks, which compare digests.
void apply_download_overrides(App& app) {
  const OverrideLookup overrides = first_of(environment_overrides(), settings_overrides(app));
  {
    auto config = lock_engine(*app.state<LanguageToolState>().config);
    const EngineDefaults compiled = engine_defaults();
    // The id, which keys the lookup, comes from the compiled-in defaults, while URL and digest
    // come from the live config, so overrides are laid over what the config holds now.
    DownloadSource archive{compiled.languagetool.archive.id, config->zip_url, config->zip_sha256};
    apply_overrides(archive, overrides);
    config->zip_url = archive.url;
    config->zip_sha256 = archive.sha256;
    // Both sides are needed: the config supplies the URL to override, the compiled defaults supply
    // the id to look it up by.
    if (config->jre_url && compiled.languagetool.java_runtime) {
      DownloadSource jre{compiled.languagetool.java_runtime->id, *config->jre_url, config->jre_sha256.value_or("")};
      apply_overrides(jre, overrides);
      config->jre_url = jre.url;
      config->jre_sha256 = jre.sha256;
    }
  }
  {
    auto config = lock_engine(*app.state<RcloneState>().config);
    DownloadSource archive{engine_defaults().rclone.archive.id, config->url, config->sha256};
    apply_overrides(archive, overrides);
    config->url = archive.url;
    config->sha256 = archive.sha256;
  }
  // The pack-road engines keep their source as a URL and digest; the override keys are those of
  // the compiled-in source they were made from.
  const EngineDefaults defaults = engine_defaults();
  // The table holds pointers into the local `defaults`, so that copy must outlive the loop below.
  // Pointing into a temporary would leave them dangling.
  const std::pair<language_pack::PackEngineHandle, const DownloadSource*> packs[] = {
      {app.state<ThesaurusEnState>().engine, &defaults.thesaurus_en.source},
      {app.state<ThesaurusEsState>().engine, &defaults.thesaurus_es.source},
      {app.state<LemmatizationEnState>().engine, &defaults.lemmatization_en.source},
      {app.state<LemmatizationEsState>().engine, &defaults.lemmatization_es.source},
      {app.state<RhymeEnState>().engine, &defaults.rhyme_en.source},
      {app.state<RhymeEsState>().engine, &defaults.rhyme_es.source},
      {app.state<PosEnState>().engine, &defaults.pos_en.source},
      {app.state<PosEsState>().engine, &defaults.pos_es.source}};
  for (const auto& [engine, pinned] : packs) {
    // A state without an engine handle has no record to lock, so its row is passed over.
    if (!engine) continue;
    auto record = lock_engine(*engine);
    DownloadSource source{pinned->id, record->config.url, record->config.sha256};
    apply_overrides(source, overrides);
    record->config.url = std::move(source.url);
    record->config.sha256 = std::move(source.sha256);
  }
  // The bundle is itself handed over and edited in place, so nothing is copied back. The lock is a
  // temporary that lasts until the end of the statement, which covers the call.
  apply_overrides(lock_engine(*app.state<FocusNoiseState>().record)->config.bundle, overrides);
  {
    auto record = lock_engine(*app.state<AssistantEngineState>().record);
    // No compiled-in source is consulted for this id; it is spelled out here, so the settings key
    // for the URL is "downloads.assistant.ollama.url".
    DownloadSource ollama{"assistant.ollama", record->config.archive_url, record->config.archive_sha256};
    apply_overrides(ollama, overrides);
    record->config.archive_url = std::move(ollama.url);
    record->config.archive_sha256 = std::move(ollama.sha256);
  }
}

// Config and status have separate locks, and the inner block releases the first before the second
// is taken, so the two are not held together. The install result is carried across in a local.
void configure_languagetool(App& app, EngineServices& engines) {
  auto& lt = app.state<LanguageToolState>();
  bool installed = false;
  {
    auto config = lock_engine(*lt.config);
    // Set before the two calls below, as both are given this config. The folder is dereferenced
    // unchecked; configure_services gets here only once data_dir() has resolved.
    config->install_dir = *app.folders().languagetool_dir();
    engines.reap_abandoned_lt_server(*config);
    installed = engines.is_lt_installed(*config);
  }
  auto status = lock_engine(*lt.status);
  // Not installed resets the status. Installed moves not_installed on to stopped, and a status of
  // another kind is kept, so running this again does not wipe the state of a live server.
  if (!installed) {
    *status = LanguageToolStatus{};
  } else if (status->kind == LanguageToolStatus::Kind::not_installed) {
    *status = LanguageToolStatus{};
    status->kind = LanguageToolStatus::Kind::stopped;
  }
}

// Follows the same pattern as configure_languagetool: folder and check under the config lock, then
// the status under its own. The folder set here is needed later, when restore_cloud_connection
// checks the install again.
void configure_rclone(App& app, EngineServices& engines) {
  auto& rclone = app.state<RcloneState>();
  bool installed = false;
  {
    auto config = lock_engine(*rclone.config);
    config->install_dir = *app.folders().rclone_dir();
    installed = engines.check_rclone_install(*config);
  }
  auto status = lock_engine(*rclone.status);
  // For example, a status of ready with the install still present stays ready, while ready with
  // the install gone falls back to the default status.
  if (!installed) {
    *status = RcloneStatus{};
  } else if (status->kind == RcloneStatus::Kind::not_installed) {
    *status = RcloneStatus{};
    status->kind = RcloneStatus::Kind::stopped;
  }
}

// English and Spanish have separate state objects and folders, so a new language needs its own
// pair here and its own row in the table of apply_download_overrides. That function must run
// first, as it changes the sources these engines hold.
void configure_language_engines(App& app, EngineServices& engines) {
  const AppFolders& f = app.folders();
  engines.configure_thesaurus(app.state<ThesaurusEnState>(), *f.thesaurus_dir("en"));
  engines.configure_thesaurus(app.state<ThesaurusEsState>(), *f.thesaurus_dir("es"));
  engines.configure_lemmatizer(app.state<LemmatizationEnState>(), *f.lemmatization_dir("en"));
  engines.configure_lemmatizer(app.state<LemmatizationEsState>(), *f.lemmatization_dir("es"));
  engines.configure_rhyme(app.state<RhymeEnState>(), *f.rhyme_dir("en"));
  engines.configure_rhyme(app.state<RhymeEsState>(), *f.rhyme_dir("es"));
  engines.configure_pos_tagger(app.state<PosEnState>(), *f.pos_dir("en"));
  engines.configure_pos_tagger(app.state<PosEsState>(), *f.pos_dir("es"));
}

// The probe of the installed server. Readiness is decided later, once the configured chat model
// is known (ready_for_configured_model).
void probe_assistant(App& app, EngineServices& engines) {
  auto& assistant = app.state<AssistantEngineState>();
  const fs::path dir = *app.folders().assistant_dir();
  auto record = lock_engine(*assistant.record);
  record->config.data_dir = dir;
  // While the assistant is busy, the record gets its folder but the engine's copies and both
  // statuses are left alone. The check runs with the record locked.
  if (engines.assistant_busy(assistant)) return;

  // The record lock is still held here, so the order is record first, engine second. Code that
  // takes both the other way round could deadlock with this.
  auto engine = lock_engine(*assistant.engine);
  engine->data_dir = dir;
  engine->config.data_dir = dir;
  const bool binary = engines.ollama_binary_present(dir);
  const bool private_install = engines.private_install_current(dir);
  util_io::log_info(kSetupLogTarget, "[assistant] probe: binary_present={} private_install={} data_dir={}", binary,
                    private_install, dir.string());
  // The probe yields server_down or needs_install and does not yield ready, even when the binary
  // is there.
  engine->status = AssistantStatus{};
  engine->status.kind = binary ? AssistantStatus::Kind::server_down : AssistantStatus::Kind::needs_install;
  // This can raise the flag but not lower it. The data file read at the end has the last word:
  // with a private install found but ollama_managed false in the file, the flag ends up false. The
  // log line in between shows the value before that step.
  if (private_install) engine->managed_install = true;
  util_io::log_info(kSetupLogTarget, "[assistant] probe: state={} engine_managed_install={}",
                    binary ? "ServerDown" : "NeedsInstall", engine->managed_install);
  // Copied so that the engine and the record report the same state after the probe.
  record->status = engine->status;
  if (auto file = engines.read_assistant_data(dir)) engine->managed_install = file->ollama_managed;
}

// Takes the record lock itself; apply_assistant_models calls it with no lock held.
void set_chat_model(AssistantEngineState& assistant, const std::string& model) {
  lock_engine(*assistant.record)->config.chat_model = model;
}

void set_embedding_model(AssistantEngineState& assistant, const std::string& model) {
  lock_engine(*assistant.record)->config.embedding_model = model;
}

// An address as the log may show it: a user part, which may hold a password, is left out.
std::string address_for_log(std::string_view text) {
  const auto scheme = text.find("://");
  const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  // Cutting at the first '/', '?' or '#' keeps an '@' in the path or query from being taken for
  // the end of a user part. If none is found, substr clamps the huge length to the end of the
  // text.
  const std::string_view authority = text.substr(start, text.find_first_of("/?#", start) - start);
  // The last '@' is used, so a password that contains one is hidden whole: "u:p@q@h" becomes
  // "***@h".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, start)) + "***" + std::string(text.substr(start + at));
}

// A model named in the settings is applied unless the catalogue lists it with another role.
// The server address ("assistant.baseUrl") is applied when it is a plain http(s) address.
void apply_assistant_models(App& app) {
  auto& assistant = app.state<AssistantEngineState>();
  if (auto base = read_setting_string(app, "assistant.baseUrl"); base && !base->empty()) {
    // The normalized form is stored, not the text as typed. When it is refused, server_base keeps
    // its earlier value.
    if (auto normalized = assistant::normalized_server_base(*base)) {
      util_io::log_info(kSetupLogTarget, "[assistant] applying server address from settings: {}", *normalized);
      lock_engine(*assistant.record)->config.server_base = *normalized;
    } else {
      util_io::log_warn(kSetupLogTarget, "[assistant] ignoring assistant.baseUrl='{}' — not an http(s) address",
                        address_for_log(*base));
    }
  }
  if (auto chat = read_setting_string(app, "assistant.chatModel"); chat && !chat->empty()) {
    const ModelCatalogEntry* row = find_catalog_model(*chat);
    // A model the catalogue does not know passes, so custom models can be used. A row with role
    // "embedding" is refused here and the earlier chat model stays. The null test also guarantees
    // that the warning below has a row to read.
    if (row == nullptr || row->role == "chat") {
      util_io::log_info(kSetupLogTarget, "[assistant] applying chat model from settings: {}", *chat);
      set_chat_model(assistant, *chat);
    } else {
      util_io::log_warn(kSetupLogTarget, "[assistant] ignoring assistant.chatModel='{}' — role is {}, expected 'chat'",
                        *chat, row->role);
    }
  }
  if (auto embedding = read_setting_string(app, "assistant.embeddingModel"); embedding && !embedding->empty()) {
    const ModelCatalogEntry* row = find_catalog_model(*embedding);
    // Judged apart from the chat model, so a refusal there does not stop this one.
    if (row == nullptr || row->role == "embedding") {
      util_io::log_info(kSetupLogTarget, "[assistant] applying embedding model from settings: {}", *embedding);
      set_embedding_model(assistant, *embedding);
    } else {
      util_io::log_warn(kSetupLogTarget,
                        "[assistant] ignoring assistant.embeddingModel='{}' — role is {}, expected 'embedding'",
                        *embedding, row->role);
    }
  }
}

// Ready only when the installed model is the chat model the assistant will use: compared after
// the settings were applied, so a writer who chose another model is not told it is ready.
void ready_for_configured_model(App& app, EngineServices& engines) {
  auto& assistant = app.state<AssistantEngineState>();
  auto record = lock_engine(*assistant.record);
  auto file = engines.read_assistant_data(record->config.data_dir);
  // The status is only ever raised here: with no file, another schema version or a different model
  // id, the result of probe_assistant stands. It therefore has to run after both the probe, which
  // sets data_dir, and apply_assistant_models, which sets chat_model.
  if (file && file->schema_version == 1 && file->model_id == record->config.chat_model) {
    record->status = AssistantStatus{};
    record->status.kind = AssistantStatus::Kind::ready;
  }
}

void configure_ambient_sounds(App& app, EngineServices& engines) {
  auto record = lock_engine(*app.state<FocusNoiseState>().record);
  record->config.folder = *app.folders().ambient_sounds_dir();
  record->status = AmbientSoundsStatus{};
  // The digest compared is the one left by apply_download_overrides, so a bundle is judged against
  // the overridden digest when there is one.
  record->status.kind = engines.is_bundle_installed(record->config.folder, record->config.bundle.sha256)
                            ? AmbientSoundsStatus::Kind::ready
                            : AmbientSoundsStatus::Kind::not_installed;
}

void configure_installed_dictionaries(App& app) {
  auto spelling = lock_engine(*app.state<SpellcheckState>().record);
  spelling->installed_dir = *app.folders().dictionaries_dir();
  // Dictionaries loaded before the folder was set are dropped, so they are not used in place of
  // those in the new one.
  spelling->loaded.clear();
}

void restore_cloud_connection(const AppHandle& handle, EngineServices& engines) {
  App& app = *handle;
  auto name = read_setting_string(app, "cloudSync.remoteName");
  auto base = read_setting_string(app, "cloudSync.remoteBase");
  // The name must be set and not empty. The base must be set but may be empty.
  if (!name || name->empty() || !base) return;
  set_connection(app.state<CloudSyncState>(), *name, *base);
  util_io::log_info(kSetupLogTarget, "cloud-sync: restored connection to remote '{}' (base '{}')", *name, *base);

  // Shared ownership is needed because the task spawned below may outlive this call. It captures
  // the handle, this state and the services by value for the same reason.
  auto rclone = app.states().shared<RcloneState>();
  if (is_rclone_installed(*rclone, engines) && !is_rclone_ready(*rclone)) {
    app.runtime().spawn([handle, rclone, services = shared_engine_services(app)] { services->auto_start(handle, *rclone); });
  }
}

void load_spelling_catalogue(App& app) {
  auto res = app.folders().resource_dir();
  // Returns before the lock is taken, leaving the spelling record as it was.
  if (!res) {
    util_io::log_warn(kSpellcheckLogTarget, "spellcheck: could not resolve resource directory");
    return;
  }
  auto spelling = lock_engine(*app.state<SpellcheckState>().record);
  spelling->builtin_dir = *app.folders().builtin_dictionaries_dir();
  spelling->loaded.clear();
  const fs::path file = *app.folders().dictionary_catalog_file();
  auto catalog = read_dictionary_catalog(file);
  // On failure the built-in folder is already set and the loaded dictionaries cleared, but catalog
  // and catalog_path keep their earlier values, so those two still match each other.
  if (!catalog) {
    util_io::log_warn(kSpellcheckLogTarget, "[spellcheck] failed to load catalog: {}", catalog.error());
    return;
  }
  spelling->catalog = std::move(*catalog);
  spelling->catalog_path = file;
}

}  // namespace

void set_connection(CloudSyncState& cloud, std::string remote_name, std::optional<std::string> remote_base) {
  auto connection = lock_engine(*cloud.connection);
  connection->remote_name = std::move(remote_name);
  connection->remote_base = std::move(remote_base);
  // Cleared on each call, even if the same remote is set again, so nothing recorded under an
  // earlier connection carries over.
  connection->bookkeeping.clear();
}

// Runs the check anew instead of reading the status, holding the config lock for as long as it
// takes.
bool is_rclone_installed(RcloneState& rclone, EngineServices& engines) {
  auto config = lock_engine(*rclone.config);
  return engines.check_rclone_install(*config);
}

// The lock ends with the return, so the status may have changed by the time the caller acts on the
// answer.
bool is_rclone_ready(RcloneState& rclone) { return lock_engine(*rclone.status)->kind == RcloneStatus::Kind::ready; }

void configure_services(const AppHandle& handle) {
  App& app = *handle;
  EngineServices& engines = engine_services(app);

  auto data = app.folders().data_dir();
  if (!data) {
    util_io::log_error(kSetupLogTarget, "languagetool/thesaurus: could not resolve app_data_dir: {} — engines unconfigured",
                       data.error().message);
    // The catalogue depends on the resource folder, not the data folder, so spelling can still be
    // set up. Returning here also keeps the unchecked folder lookups of the helpers from running.
    load_spelling_catalogue(app);
    return;
  }
  std::error_code ec;
  fs::create_directories(*data, ec);
  // Catches a path that exists but is no directory. is_directory writes to ec too, so the last
  // test keeps its own error from being replaced by not_a_directory.
  if (!ec && !fs::is_directory(*data, ec) && !ec) {
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) {
    util_io::log_error(kSetupLogTarget, "languagetool/thesaurus: could not create app data dir {}: {} — engines unconfigured",
                       data->string(), ec.message());
    load_spelling_catalogue(app);
    return;
  }

  // The order matters: overrides come before the install checks, the probe before the models, the
  // models before readiness, and rclone's folder before the cloud connection is restored.
  apply_download_overrides(app);
  configure_languagetool(app, engines);
  configure_rclone(app, engines);
  configure_language_engines(app, engines);
  probe_assistant(app, engines);
  apply_assistant_models(app);
  ready_for_configured_model(app, engines);
  configure_ambient_sounds(app, engines);
  configure_installed_dictionaries(app);
  engines.init_installer_id(*data);
  restore_cloud_connection(handle, engines);
  load_spelling_catalogue(app);
}

}  // namespace velmora::app
