/*
 * Connects start-up to the engine libraries through one EngineServices object. Its methods mostly
 * forward to the library that does the work, unwrapping the app's state records or converting
 * results on the way. shared_engine_services finds the object: the one installed in this App's
 * states if there is one, otherwise a default shared by the whole process. A replacement therefore
 * has to be installed before the first lookup that should see it.
 */
#include "velmora/app/configure_services_engines.hpp"

#include <unistd.h>

#include <initializer_list>
#include <system_error>
#include <utility>

#include "configure_services_lock.hpp"
#include "velmora/app/build_app.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/folders.hpp"
#include "velmora/assistant/install_files.hpp"
#include "velmora/assistant/ollama.hpp"
#include "velmora/command-api/rclone_ops.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/languagetool/lifecycle.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEnginesLogTarget = "velmora_app::engines";

// The type itself is the key under which the services sit in the App's states. It is local to this
// source file, so other code reaches the entry through the functions at the end.
struct Slot {
  std::shared_ptr<EngineServices> services;
};

}  // namespace

bool EngineServices::is_lt_installed(const languagetool::LtConfig& config) { return languagetool::is_lt_installed(config); }

// The outcome is dropped on purpose: callers learn nothing about whether a server was found or
// stopped.
void EngineServices::reap_abandoned_lt_server(const languagetool::LtConfig& config) {
  (void)languagetool::reap_abandoned_server(config);
}

bool EngineServices::check_rclone_install(const rclone::RcloneConfig& config) {
  return rclone::check_rclone_install(config);
}

// The state record holds its engine behind a pointer, which must be set before this call because
// it is dereferenced unchecked. The three configure methods below rely on the same.
void EngineServices::configure_thesaurus(ThesaurusState& engine, const fs::path& folder) {
  thesaurus::configure_thesaurus(*engine.engine, folder);
}

void EngineServices::configure_lemmatizer(LemmatizerState& engine, const fs::path& folder) {
  lemmatization::configure_lemmatizer(*engine.engine, folder);
}

void EngineServices::configure_rhyme(RhymeState& engine, const fs::path& folder) {
  rhyme::configure_rhyme(*engine.engine, folder);
}

void EngineServices::configure_pos_tagger(PosState& engine, const fs::path& folder) {
  pos::configure_pos_tagger(*engine.engine, folder);
}

bool EngineServices::assistant_busy(AssistantEngineState& assistant) { return assistant::backend_in_use(assistant); }

bool EngineServices::ollama_binary_present(const fs::path& data_dir) { return assistant::ollama_binary_present(data_dir); }

bool EngineServices::private_install_current(const fs::path& data_dir) {
  return assistant::private_install_current(data_dir);
}

// Copies the three fields into the app's own type, so callers don't depend on the assistant
// library's record. A missing result stays nullopt.
std::optional<AssistantVersionFile> EngineServices::read_assistant_data(const fs::path& data_dir) {
  auto file = assistant::read_assistant_data(data_dir);
  if (!file) return std::nullopt;
  return AssistantVersionFile{file->schema_version, file->ollama_managed, file->model_id};
}

bool EngineServices::is_bundle_installed(const fs::path& folder, std::string_view digest) {
  return app::is_bundle_installed(folder, digest);
}

void EngineServices::init_installer_id(const fs::path& data_dir) { document_revision::init_installer_id(data_dir); }

void EngineServices::auto_start(const AppHandle& app, RcloneState& rclone) {
  // The callback captures the handle by value, so it keeps its own copy for as long as the
  // callback exists. Each status it receives goes out as an rclone_status event.
  command_api::rclone_start_and_report(rclone, [app](const RcloneStatus& status) { emit_rclone_status(*app, status); });
}

// Does no work beyond a debug line naming the trigger; the app handle is ignored.
void EngineServices::background_sync(const AppHandle&, const SyncRequest& request) {
  util_io::log_debug(kEnginesLogTarget, "cloud-sync: no synchronisation engine in this build (trigger {})",
                     request.trigger);
}

// Returns shared ownership, so a caller can keep the services for work that outlasts this call.
std::shared_ptr<EngineServices> shared_engine_services(App& app) {
  if (app.states().contains<Slot>()) return app.states().get<Slot>().services;
  // Built once, on the first lookup that finds no Slot, and then shared by every App without one.
  static const std::shared_ptr<EngineServices> stand_ins = std::make_shared<EngineServices>();
  return stand_ins;
}

// The reference owns nothing; it stays valid only while the Slot or the process-wide default holds
// the object.
EngineServices& engine_services(App& app) { return *shared_engine_services(app); }

// Takes over the pointer, which must not be null because engine_services dereferences it.
void install_engine_services(App& app, std::shared_ptr<EngineServices> services) {
  app.states().manage<Slot>("EngineServices", std::make_shared<Slot>(Slot{std::move(services)}));
}

}  // namespace velmora::app
