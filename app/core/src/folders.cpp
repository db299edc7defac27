/*
 * Resolves the data, log and resource folders once, at construction, and derives the other
 * locations by joining names onto them. A folder that can't be resolved is kept as an error value
 * and handed back by each path that depends on it, so callers learn of it when they ask. Nothing
 * here creates a folder or checks that a returned path exists, apart from one test made to choose
 * the resource folder.
 */
#include "velmora/app/folders.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"

namespace velmora::app {

namespace {

using Path = std::filesystem::path;

std::expected<Path, FolderError> resolve_data_dir(const EnvLookup& env) {
  auto dir = project_manager::app_data_dir_from_environment(env);
  if (!dir) return std::unexpected(FolderError{"unknown path: " + dir.error()});
  return *dir;
}

std::expected<Path, FolderError> resolve_resource_dir(const EnvLookup& env) {
  // Taken as given, without checking that it exists, and it takes precedence over the search
  // around the executable.
  if (auto dir = env("VELMORA_RESOURCE_DIR")) {
    return Path(*dir);
  }
  std::error_code ec;
  // Linux's link to the running binary, which does not depend on the working directory or on how
  // the program was started.
  Path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return std::unexpected(FolderError{"unknown path: " + ec.message()});
  }
  // A build keeps the resources beside the executable; an installation keeps them in the
  // shared data folder of its prefix (docs/resources.md).
  const Path beside = exe.parent_path() / "resources";
  // For /opt/velmora/bin/velmora this tries /opt/velmora/bin/resources and otherwise returns
  // /opt/velmora/share/velmora/resources. The second path is returned without a check.
  if (std::filesystem::is_directory(beside, ec)) return beside;
  return exe.parent_path().parent_path() / "share" / "velmora" / "resources";
}

}  // namespace

std::optional<std::string> process_env(std::string_view name) {
  // The view need not end in a null character, which getenv requires, hence the temporary string.
  const char* value = std::getenv(std::string(name).c_str());
  // A variable set to nothing counts as unset, so it can't turn a folder into an empty path.
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// The log folder can be known even when the data folder is not, because VELMORA_LOG_DIR is looked
// at first. The empty error given to logs_ is only a starting value; each branch below replaces
// it.
AppFolders::AppFolders(const EnvLookup& env)
    : data_(resolve_data_dir(env)), logs_(std::unexpected(FolderError{})), resources_(resolve_resource_dir(env)) {
  if (auto dir = env("VELMORA_LOG_DIR")) {
    logs_ = Path(*dir);
  } else if (data_) {
    logs_ = *data_ / "logs";
  } else {
    logs_ = std::unexpected(data_.error());
  }
}

AppFolders::Result<Path> AppFolders::data_dir() const { return data_; }
AppFolders::Result<Path> AppFolders::log_dir() const { return logs_; }
AppFolders::Result<Path> AppFolders::resource_dir() const { return resources_; }

// Always yields a path, so logging has somewhere to write even when no data folder was found.
Path AppFolders::log_dir_or_fallback() const {
  if (logs_) {
    return *logs_;
  }
  std::error_code ec;
  Path tmp = std::filesystem::temp_directory_path(ec);
  // The error-code form doesn't throw when the temporary folder can't be determined; /tmp then
  // stands in.
  if (ec) {
    tmp = "/tmp";
  }
  return tmp / "velmora-logs";
}

// Joins one or two names onto the data folder: "pos" with "es" gives pos/es beneath it. The names
// must be relative, since joining an absolute path would replace the folder.
AppFolders::Result<Path> AppFolders::in_data(std::string_view a, std::string_view b) const {
  if (!data_) {
    return std::unexpected(data_.error());
  }
  Path out = *data_ / a;
  // Joining an empty path would add a trailing separator, so the second part is left out when
  // empty.
  if (!b.empty()) {
    out /= b;
  }
  return out;
}

AppFolders::Result<Path> AppFolders::settings_file() const { return in_data("settings.json"); }
AppFolders::Result<Path> AppFolders::recent_projects_file() const { return in_data("recent-projects.json"); }
AppFolders::Result<Path> AppFolders::installation_identity_file() const {
  return in_data("installation-identity.json");
}
AppFolders::Result<Path> AppFolders::project_caches_dir() const {
  if (!data_) {
    return std::unexpected(data_.error());
  }
  // The project manager decides where its caches lie, so the name is asked for there and not
  // repeated here.
  return project_manager::cache_folders_path(*data_);
}
AppFolders::Result<Path> AppFolders::device_projects_dir() const { return in_data("Projects"); }
AppFolders::Result<Path> AppFolders::tour_demo_dir() const { return in_data("tour-demo"); }
AppFolders::Result<Path> AppFolders::tour_demo_project_dir() const {
  return in_data("tour-demo", "Velmora Tour.velmora");
}
AppFolders::Result<Path> AppFolders::backgrounds_dir() const { return in_data("backgrounds"); }
AppFolders::Result<Path> AppFolders::mcp_dir() const { return in_data("mcp"); }
AppFolders::Result<Path> AppFolders::languagetool_dir() const { return in_data("languagetool"); }
AppFolders::Result<Path> AppFolders::rclone_dir() const { return in_data("rclone"); }
AppFolders::Result<Path> AppFolders::thesaurus_dir(std::string_view lang) const { return in_data("thesaurus", lang); }
AppFolders::Result<Path> AppFolders::lemmatization_dir(std::string_view lang) const {
  return in_data("lemmatization", lang);
}
AppFolders::Result<Path> AppFolders::rhyme_dir(std::string_view lang) const { return in_data("rhyme", lang); }
AppFolders::Result<Path> AppFolders::pos_dir(std::string_view lang) const { return in_data("pos", lang); }
AppFolders::Result<Path> AppFolders::assistant_dir() const { return in_data("assistant"); }
AppFolders::Result<Path> AppFolders::ambient_sounds_dir() const { return in_data("ambient-sounds"); }
AppFolders::Result<Path> AppFolders::dictionaries_dir() const { return in_data("dictionaries"); }

// This and the two methods below depend on the resource folder alone, so they work even when the
// data folder is unknown.
AppFolders::Result<Path> AppFolders::builtin_dictionaries_dir() const {
  if (!resources_) {
    return std::unexpected(resources_.error());
  }
  return *resources_ / "dictionaries";
}

AppFolders::Result<Path> AppFolders::dictionary_catalog_file() const {
  if (!resources_) {
    return std::unexpected(resources_.error());
  }
  return *resources_ / "dictionary-catalog" / "catalog.json";
}

AppFolders::Result<Path> AppFolders::help_corpus_file() const {
  if (!resources_) {
    return std::unexpected(resources_.error());
  }
  return *resources_ / "help-corpus" / "corpus.json";
}

}  // namespace velmora::app
