// AppFolders: the one place that computes every path of the application-data, log and resource
// folders. Resolved from the environment once; immutable afterwards, so any thread may use it.
//
// <data> = $VELMORA_DATA_DIR, else $XDG_DATA_HOME/com.velmora.app, else
// $HOME/.local/share/com.velmora.app. Logs: $VELMORA_LOG_DIR, else <data>/logs. Resources:
// $VELMORA_RESOURCE_DIR, else the "resources" folder beside the executable, else
// <prefix>/share/velmora/resources for an executable in <prefix>/bin.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::app {

inline constexpr std::string_view kAppIdentifier = "com.velmora.app";

struct FolderError {
  std::string message;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment; empty values count as unset.
std::optional<std::string> process_env(std::string_view name);

class AppFolders {
 public:
  using Path = std::filesystem::path;
  template <typename T>
  using Result = std::expected<T, FolderError>;

  explicit AppFolders(const EnvLookup& env = process_env);

  Result<Path> data_dir() const;
  Result<Path> log_dir() const;
  // The log folder, or "velmora-logs" in the temporary folder when none resolves.
  Path log_dir_or_fallback() const;
  Result<Path> resource_dir() const;

  // Inside <data>.
  Result<Path> settings_file() const;            // settings.json
  Result<Path> recent_projects_file() const;     // recent-projects.json
  Result<Path> installation_identity_file() const;
  Result<Path> project_caches_dir() const;       // projects/ (per-machine caches, by project id)
  Result<Path> device_projects_dir() const;      // Projects/ (the writer's projects on this machine)
  Result<Path> tour_demo_dir() const;
  Result<Path> tour_demo_project_dir() const;    // tour-demo/Velmora Tour.velmora
  Result<Path> backgrounds_dir() const;
  Result<Path> mcp_dir() const;
  Result<Path> languagetool_dir() const;
  Result<Path> rclone_dir() const;
  Result<Path> thesaurus_dir(std::string_view lang) const;
  Result<Path> lemmatization_dir(std::string_view lang) const;
  Result<Path> rhyme_dir(std::string_view lang) const;
  Result<Path> pos_dir(std::string_view lang) const;
  Result<Path> assistant_dir() const;
  Result<Path> ambient_sounds_dir() const;
  Result<Path> dictionaries_dir() const;

  // Inside <res>.
  Result<Path> builtin_dictionaries_dir() const;
  Result<Path> dictionary_catalog_file() const;  // dictionary-catalog/catalog.json
  Result<Path> help_corpus_file() const;         // help-corpus/corpus.json

  // The placeholder every engine folder holds until the real folders are known.
  static Path unconfigured() { return Path("__unconfigured__"); }

 private:
  Result<Path> in_data(std::string_view a, std::string_view b = {}) const;
  Result<Path> data_;
  Result<Path> logs_;
  Result<Path> resources_;
};

}  // namespace velmora::app
