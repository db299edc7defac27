#include "velmora/app/configure_services_engines.hpp"

#include <unistd.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <system_error>
#include <utility>

#include "configure_services_lock.hpp"
#include "velmora/app/build_app.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/folders.hpp"
#include "velmora/command-api/rclone_ops.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
namespace sj = util_io::json;

namespace {

constexpr std::string_view kEnginesLogTarget = "velmora_app::engines";

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return bytes.str();
}

std::optional<sj::Value> read_json(const fs::path& path) {
  auto text = read_text(path);
  if (!text) return std::nullopt;
  auto parsed = sj::parse(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

bool all_exist(const fs::path& folder, std::initializer_list<std::string> names) {
  for (const auto& name : names) {
    if (!present(folder / name)) return false;
  }
  return true;
}

void set_language_engine(LanguageEngineHandle& handle, const fs::path& folder, bool installed) {
  auto engine = detail::lock_engine(*handle.engine);
  engine->config.data_dir = folder;
  engine->loaded.reset();
  engine->status = installed ? EngineStatus::ready : EngineStatus::not_installed;
}

std::string lang_of(LanguageEngineHandle& handle) { return handle.engine->lock_ignoring_poison()->config.lang; }

bool executable_on_path(const std::string& name) {
  auto path = process_env("PATH");
  if (!path) return false;
  const auto home = process_env("HOME");
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty() && dir.front() == '~' && home) dir = *home + dir.substr(1);
    if (!dir.empty()) {
      const fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

struct Slot {
  std::shared_ptr<EngineServices> services;
};

}  // namespace

bool EngineServices::is_lt_installed(const languagetool::LtConfig& config) { return languagetool::is_lt_installed(config); }

bool EngineServices::check_rclone_install(const rclone::RcloneConfig& config) {
  return rclone::check_rclone_install(config);
}

void EngineServices::configure_thesaurus(ThesaurusState& engine, const fs::path& folder) {
  thesaurus::configure_thesaurus(*engine.engine, folder);
}

void EngineServices::configure_lemmatizer(LemmatizerState& engine, const fs::path& folder) {
  lemmatization::configure_lemmatizer(*engine.engine, folder);
}

void EngineServices::configure_rhyme(LanguageEngineHandle& engine, const fs::path& folder) {
  const std::string lang = lang_of(engine);
  // Spanish rhymes are derived from spelling: there is no pack to install.
  const bool installed = lang == "es" || all_exist(folder, {lang + ".rhyme.fst", lang + ".rhyme.json",
                                                            lang + ".rhyme.version.json"});
  set_language_engine(engine, folder, installed);
}

void EngineServices::configure_pos_tagger(LanguageEngineHandle& engine, const fs::path& folder) {
  const std::string lang = lang_of(engine);
  set_language_engine(engine, folder, all_exist(folder, {lang + ".pos.json", lang + ".pos.version.json"}));
}

bool EngineServices::assistant_busy(AssistantEngineState&) { return false; }

bool EngineServices::ollama_binary_present(const fs::path& data_dir) {
  return present(data_dir / "bin" / "ollama") || executable_on_path("ollama");
}

bool EngineServices::private_install_current(const fs::path& data_dir) {
  auto value = read_json(data_dir / "ollama-version.json");
  if (!value || !value->is_object()) return false;
  for (const auto& member : value->members()) {
    if (member.key == "version") return member.value.is_string() && member.value.as_string() == kPinnedOllamaBuild;
  }
  return false;
}

std::optional<AssistantVersionFile> EngineServices::read_assistant_data(const fs::path& data_dir) {
  auto value = read_json(data_dir / "assistant.version.json");
  if (!value) return std::nullopt;
  AssistantVersionFile file;
  auto read = sj::read_object(
      *value, "struct VersionFile",
      {sj::required("schema_version", [&](const sj::Value& v) { return sj::assign(file.schema_version, sj::get_u64(v)); }),
       sj::required("ollama_managed", [&](const sj::Value& v) { return sj::assign(file.ollama_managed, sj::get_bool(v)); }),
       sj::required("model_id", [&](const sj::Value& v) { return sj::assign(file.model_id, sj::get_string(v)); })});
  if (!read) return std::nullopt;
  return file;
}

bool EngineServices::is_bundle_installed(const fs::path& folder, std::string_view digest) {
  return app::is_bundle_installed(folder, digest);
}

void EngineServices::init_installer_id(const fs::path& data_dir) { document_revision::init_installer_id(data_dir); }

void EngineServices::auto_start(const AppHandle& app, RcloneState& rclone) {
  command_api::rclone_start_and_report(rclone, [app](const RcloneStatus& status) { emit_rclone_status(*app, status); });
}

void EngineServices::background_sync(const AppHandle&, const SyncRequest& request) {
  util_io::log_debug(kEnginesLogTarget, "cloud-sync: no synchronisation engine in this build (trigger {})",
                     request.trigger);
}

std::shared_ptr<EngineServices> shared_engine_services(App& app) {
  if (app.states().contains<Slot>()) return app.states().get<Slot>().services;
  static const std::shared_ptr<EngineServices> stand_ins = std::make_shared<EngineServices>();
  return stand_ins;
}

EngineServices& engine_services(App& app) { return *shared_engine_services(app); }

void install_engine_services(App& app, std::shared_ptr<EngineServices> services) {
  app.states().manage<Slot>("EngineServices", std::make_shared<Slot>(Slot{std::move(services)}));
}

}  // namespace velmora::app
