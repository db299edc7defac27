/*
 * Settles a conflict copy found in the project folder by merging it into its document or, failing
 * that, listing it for the writer. handle_conflict_copy finds the document through the binder by
 * the copy's front matter id, then tries the merge. A successful merge is recorded as the
 * application's own write before the index refresh, the move of the copy and the change event
 * follow. When no merge can be made, surface_conflict_copy adds the copy to the project's conflict
 * list. The binder lock covers just the look-up, so file work runs without it.
 */
#include <system_error>
#include <utility>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/conflict_copy.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/merge_document_versions.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/watcher_react.hpp"
#include "velmora/command-api/watcher_react_plan.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "watcher_react_files.hpp"
#include "watcher_react_index.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using watcher_react_detail::can_examine;

// The content hash of the copied document after the copy was merged into it, or none when
// the two could not be merged and the writer must decide.
std::optional<std::string> merge_copy_into(const WatcherTask& task, const fs::path& cache_dir,
                                           const fs::path& document, const fs::path& copy) {
  const VersionMergeResult result =
      merge_document_versions(task.deps.snapshots.get(), task.root, cache_dir, document, document, copy);
  if (result.kind != VersionMergeResult::Kind::Written) return std::nullopt;
  return result.hash;
}

// The second test catches one file reached by two names, such as a link; an error there counts as
// different files.
bool is_same_file(const fs::path& a, const fs::path& b) {
  if (same_path(a, b)) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Keeps the copy under conflicts/ with its place in the project, never over an earlier copy.
void move_to_conflicts(const fs::path& root, const fs::path& copy, std::string_view copy_rel_path) {
  // An empty or absolute path has no place below the conflicts folder, so the copy stays where it
  // is.
  if (copy_rel_path.empty() || copy_rel_path.front() == '/') return;
  const fs::path conflicts = project_manager::node_path(root, binder_model::conflicts_folder_name);
  const fs::path target = project_manager::node_path(conflicts, copy_rel_path);
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (!ec) ec = util_io::rename_no_replace(copy, target);
  // A failure is only logged: the merge is already written by now, and the caller still announces
  // it.
  if (ec) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not move {} to {}: {}",
                      copy.string(), target.string(), ec.message());
  }
}

}  // namespace

// True means the copy was merged or surfaced; false means nothing was done and the file is still
// the caller's to handle.
bool handle_conflict_copy(const WatcherTask& task, const fs::path& abs_path, std::string_view rel_path,
                          const std::optional<std::string>& front_matter_id) {
  if (!is_conflict_copy_name(rel_path) || !front_matter_id) return false;
  std::optional<std::string> document_rel_path;
  std::optional<watcher_react_detail::IndexedDocument> indexed;
  {
    auto binder = task.deps.binder->project.lock_ignoring_poison();
    if (!binder->has_value()) return false;
    document_rel_path = conflict_copy_target(**binder, *front_matter_id);
    // This can stay empty although a target was found; the merge then goes ahead without an index
    // refresh.
    if (document_rel_path) indexed = watcher_react_detail::document_at(**binder, *document_rel_path);
  }
  if (!document_rel_path) return false;
  // The merge writes where a save would: into a link's target, never outside the project.
  auto confined = confine_write_target(task.root, *document_rel_path);
  // The fallback path serves only the checks below: an unconfined document returns before the
  // merge could write to it.
  const fs::path document =
      confined ? confined->disk_path : project_manager::node_path(task.root, *document_rel_path);
  // Merging a document with itself would end with the document moved to the conflicts folder.
  if (!can_examine(document) || is_same_file(document, abs_path)) return false;
  if (!confined) {
    surface_conflict_copy(task.deps, task.root.string(), *document_rel_path, rel_path);
    util_io::log_info(kWatcherReactLogTarget, "fs-watcher: conflict copy {} of a document no save may write, surfaced",
                      rel_path);
    return true;
  }

  std::optional<fs::path> cache_dir;
  if (task.deps.cache_dir) cache_dir = task.deps.cache_dir(task.root);
  // Without a cache folder no merge is tried, and the copy is surfaced below.
  if (cache_dir) {
    if (std::optional<std::string> hash = merge_copy_into(task, *cache_dir, document, abs_path)) {
      if (task.registry) fs_watcher::record_own_write(*task.registry, document, *hash);
      // The watcher takes the merged write for the application's own: its rows are refreshed here.
      if (indexed) watcher_react_detail::queue_document_refresh(task, *document_rel_path, *indexed);
      // Moved only once the merge is written, so a copy that could not be merged stays in place
      // for the writer.
      move_to_conflicts(task.root, abs_path, rel_path);
      task.deps.events->emit_app_event(kDocumentChangedEvent, document_changed_payload(*document_rel_path, *hash));
      util_io::log_info(kWatcherReactLogTarget, "fs-watcher: auto-resolved conflict copy {} into {}",
                        rel_path, document.string());
      return true;
    }
  }
  surface_conflict_copy(task.deps, task.root.string(), *document_rel_path, rel_path);
  util_io::log_info(kWatcherReactLogTarget,
                    "fs-watcher: conflict copy {}, needs a decision, left on disk and surfaced", rel_path);
  return true;
}

void surface_conflict_copy(const WatcherReactionDeps& deps, const std::string& root_text,
                           std::string_view document_rel_path, std::string_view copy_rel_path) {
  if (!deps.conflicts) return;
  namespace sj = util_io::json;
  // The first member named `key` is a text equal to `text`.
  const auto text_is = [](const sj::Value& entry, std::string_view key, std::string_view text) {
    for (const sj::Member& member : entry.members()) {
      if (member.key == key) return member.value.is_string() && member.value.as_string() == text;
    }
    return false;
  };
  std::optional<sj::Value> listed;
  deps.conflicts->update_conflicts(root_text, [&](sj::Value& conflicts) {
    // Anything but an array is replaced by an empty list, dropping what it held.
    if (!conflicts.is_array()) conflicts = sj::Value::array({});
    for (const sj::Value& entry : conflicts.items()) {
      if (entry.is_object() && text_is(entry, "kind", kCopyConflictKind) &&
          text_is(entry, "path", document_rel_path) && text_is(entry, "remoteVersion", copy_rel_path)) {
        // The same copy seen twice is listed once: `listed` stays empty, so neither the count nor
        // the event goes out again.
        return;
      }
    }
    conflicts.items().push_back(copy_conflict_entry(document_rel_path, copy_rel_path));
    // Copied after the insertion, so both calls below use the same list: with two entries before,
    // the count reported is 3.
    listed = conflicts;
  });
  if (!listed) return;
  deps.conflicts->report_sync_outcome(root_text, listed->items().size());
  deps.conflicts->emit_conflicts_updated(*listed);
}

}  // namespace velmora::command_api
