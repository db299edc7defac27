// Making an opened or created project the one every later command works on: the binder tree
// built from the layout and the disk (trashed nodes rebuilt), the backups folder settled, the
// search index connected, the snapshot and spelling states reset, the user dictionary loaded
// and the folder watcher started. Runs on the caller's thread and blocks it; takes the states'
// locks one at a time (binder, backup, search, snapshot, spellcheck, watcher), going ahead on a
// poisoned lock. Never fails: every failure is logged and the open goes on. A project whose
// project.json was unreadable is announced with kProjectLayoutRecoveredEvent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kProjectOpenLogTarget = "command_api::project_open";
inline constexpr std::string_view kBackupDirLogTarget = "project_manager::project_cache::backup_dir";
inline constexpr std::string_view kDefaultParentDirSetting = "backups.defaultParentDir";
// Emitted by an open whose project.json could not be read: {"path": where the unreadable file
// was kept, or null when it could not be copied and was left untouched}.
inline constexpr std::string_view kProjectLayoutRecoveredEvent = "project-layout-recovered";

// The per-project states an open fills.
struct ProjectStates {
  BinderState& binder;
  SearchState& search;
  SnapshotState& snapshot;
  SpellcheckState& spellcheck;
  HashRegistryState& registry;
  BackupState& backup;
  WatcherState& watcher;
};

void open_project_folder(const CoreServices& services, const ProjectStates& states,
                         project_manager::OpenedProject project,
                         const std::optional<std::filesystem::path>& cache_dir);

// Inserts the nodes of `nodes` and, recursively, their children under `parent`; `order` runs
// through the whole tree in depth-first pre-order.
void scan_project_tree(const std::filesystem::path& root, const std::vector<project_model::ProjectNode>& nodes,
                       binder_model::BinderTree& tree, const std::optional<std::string>& parent,
                       std::uint64_t& order);

// Adds the trashed nodes: from the index rows under Trash/, else from the Trash folder itself.
void reconcile_index_on_open(const std::filesystem::path& root,
                             const std::optional<std::filesystem::path>& cache_dir,
                             binder_model::BinderTree& tree);

// {"root", "name"} as JSON text.
std::string serialize_project_ref(const std::filesystem::path& root, std::string_view name);

// The title a document file's front matter gives in its first 2,048 bytes, or none.
std::optional<std::string> scan_document_title(std::string_view bytes);

}  // namespace velmora::command_api
