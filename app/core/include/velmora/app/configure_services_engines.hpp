// EngineServices: what the shell's start-up configuration and project opening call in the
// engines that live in other subsystems (grammar server, rclone, language packs, the assistant,
// ambient sounds, the installation identity, cloud synchronisation). Each engine replaces its
// stand-in here when it is built; until then the stand-ins answer from the files on disk the
// way the engine's own check would, and start nothing: the rclone daemon start and the cloud
// synchronisation run are hooks that do nothing until cloud sync exists. No stand-in touches
// the network.
//
// The application keeps one instance (engine_services); tests install their own before any
// command runs. Implementations must be callable from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/app/app.hpp"
#include "velmora/app/states.hpp"
#include "velmora/assistant/config.hpp"

namespace velmora::app {

// `assistant.version.json` of the assistant folder.
struct AssistantVersionFile {
  std::uint64_t schema_version = 0;
  bool ollama_managed = false;
  std::string model_id;
};

// The inputs of one background synchronisation of a project.
struct SyncRequest {
  std::string trigger;  // "open", "focus"
  std::filesystem::path root;
  std::string display_name;
  std::string remote_name;
  std::optional<std::string> remote_base;
};

// The private Ollama build the assistant installs; its marker is "ollama-version.json".
inline constexpr std::string_view kPinnedOllamaBuild = assistant::kOllamaBuild;

class EngineServices {
 public:
  virtual ~EngineServices() = default;

  // LanguageTool: the server jar and `version.json` ({"lt_version", "lt_sha256", "java_path",
  // "using_system_java"}) record the configured version and, unless none is pinned, digest.
  virtual bool is_lt_installed(const languagetool::LtConfig& config);
  // Ends the server of this installation that an application killed outright left running.
  virtual void reap_abandoned_lt_server(const languagetool::LtConfig& config);
  // rclone: `bin/rclone` exists and `version.json` records the pinned "rclone_version".
  virtual bool check_rclone_install(const rclone::RcloneConfig& config);

  // Under the engine's lock: sets the folder, drops what was loaded from the previous one and
  // sets the status from what is installed in the new one.
  virtual void configure_thesaurus(ThesaurusState& engine, const std::filesystem::path& folder);
  virtual void configure_lemmatizer(LemmatizerState& engine, const std::filesystem::path& folder);
  virtual void configure_rhyme(RhymeState& engine, const std::filesystem::path& folder);
  virtual void configure_pos_tagger(PosState& engine, const std::filesystem::path& folder);

  // Whether a task of the assistant engine holds or awaits its backend lock (a probe then is
  // skipped).
  virtual bool assistant_busy(AssistantEngineState& assistant);
  // `bin/ollama` in the data folder, else an executable `ollama` on PATH.
  virtual bool ollama_binary_present(const std::filesystem::path& data_dir);
  // `ollama-version.json` in the data folder records the pinned build.
  virtual bool private_install_current(const std::filesystem::path& data_dir);
  // None for a missing file or one that is not {schema_version, ollama_managed, model_id}.
  virtual std::optional<AssistantVersionFile> read_assistant_data(const std::filesystem::path& data_dir);

  virtual bool is_bundle_installed(const std::filesystem::path& folder, std::string_view digest);

  // Settles this installation's identity from `<data>/installation-identity.json` (once per
  // process).
  virtual void init_installer_id(const std::filesystem::path& data_dir);

  // Starts the rclone daemon and reports it as an rclone_status event; runs as a background task.
  virtual void auto_start(const AppHandle& app, RcloneState& rclone);
  // One two-way synchronisation of a project when rclone is ready; runs as a background task
  // whose caller clears the in-progress flag afterwards. Stand-in: nothing to run yet.
  virtual void background_sync(const AppHandle& app, const SyncRequest& request);
};

// The application's engine services: those installed with install_engine_services, else the
// stand-ins.
EngineServices& engine_services(App& app);
std::shared_ptr<EngineServices> shared_engine_services(App& app);
// Before any command or start-up step runs (tests, and each engine as it is built).
void install_engine_services(App& app, std::shared_ptr<EngineServices> services);

}  // namespace velmora::app
