// Creating a project folder and opening one: the model files laid down or repaired against
// the disk, and the index opened and brought up to date. One-shot operations that run on the
// caller's thread and block it (an open reads the whole tree, may wait 2 s while confirming
// missing files, and may rebuild the index). A failed open removes what it created (the data
// folder, the trash, index files, and an id marker and cache folder that no open confirmed).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/db-index/index_db.hpp"
#include "velmora/project-manager/layout_merge.hpp"
#include "velmora/project-manager/project_error.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"

namespace velmora::project_manager {

inline constexpr std::string_view lifecycle_log_target = "project_manager::lifecycle";

// The index generation an open brings every index to.
inline constexpr std::int64_t current_index_generation = 1;

// What creating or opening hands to the core commands. The index connection is shared; like
// every IndexDb it serves one caller at a time.
struct OpenedProject {
  std::filesystem::path root;  // as the caller passed it
  project_model::ProjectSettings settings;
  project_model::ProjectLayout layout;  // after the merge
  std::shared_ptr<db_index::IndexDb> index;
  // project.json could not be read and the binder was rebuilt from the disk (default labels,
  // statuses and order): the interface tells the writer, naming where the old file was kept.
  bool layout_recovered = false;
  std::optional<std::filesystem::path> corrupt_layout_copy;  // none: no copy could be kept
};

// The exact text of a new project's README-velmora.txt.
std::string_view readme_text();

// Lays down a new project in `root` (created with its parents; an existing empty folder is
// fine) and opens its empty index. Refuses a folder that already holds project.json or
// settings.json, writing nothing.
std::expected<OpenedProject, ProjectError> create_project(
    const std::filesystem::path& root, std::string_view name,
    const std::optional<std::string>& language,
    const std::optional<std::filesystem::path>& cache_dir);

struct OpenOptions {
  MergeOptions merge;
};

// `cache_dir` is what project_cache_dir resolved; the caller has run migrate_project_cache.
// Besides the repairs of the layout and the index, removes the project's stale temporary files
// (remove_stale_temporaries) and indexes again files whose rows are older than the file.
std::expected<OpenedProject, ProjectError> open_project(
    const std::filesystem::path& root, const std::optional<std::filesystem::path>& cache_dir,
    const OpenOptions& options = {});

struct LoadedLayout {
  project_model::ProjectLayout layout;
  // False when project.json is unreadable and no copy of it could be kept: it must not be
  // overwritten then.
  bool may_overwrite = true;
  // Where an unreadable project.json was copied before the open replaces it.
  std::optional<std::filesystem::path> corrupt_copy;
  // project.json exists but could not be read: the layout is the default one.
  bool recovered = false;
};

// The layout, or the default one when project.json cannot be loaded; an unreadable file is
// first copied to "project.json.corrupt-<stamp>" so that the writer's labels, statuses, targets
// and binder order can be recovered.
LoadedLayout load_layout_for_open(const std::filesystem::path& root);
// load_layout_for_open's layout. Never fails.
project_model::ProjectLayout load_layout_or_rebuild(const std::filesystem::path& root);

struct DeviceProject {
  std::filesystem::path root;
  std::string name;  // settings.json's name, else the folder name without ".velmora"
  bool operator==(const DeviceProject&) const = default;
};

// The next project folder (a directory, links followed, with the extension "velmora") of an
// open listing, or none at its end. Unreadable entries are skipped.
std::optional<DeviceProject> next_device_project(std::filesystem::directory_iterator& listing);

}  // namespace velmora::project_manager
