#include "watcher_react_rescan.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/conflict_copy.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/watcher_react_plan.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "watcher_react_files.hpp"

namespace velmora::command_api::watcher_react_detail {
namespace {

namespace fs = std::filesystem;
using binder_model::NodeKind;
using fs_watcher::WatchEvent;
using fs_watcher::WatchEventKind;

struct KnownNode {
  std::string ulid;
  std::string rel_path;
  NodeKind kind;
  bool operator==(const KnownNode&) const = default;
  auto operator<=>(const KnownNode&) const = default;
};

// The live nodes of the open project with their paths, sorted; none when another project (or
// none) is open.
std::optional<std::vector<KnownNode>> known_nodes(const WatcherTask& task) {
  auto binder = task.deps.binder->project.lock_ignoring_poison();
  if (!binder->has_value() || !same_path((*binder)->root, task.root)) return std::nullopt;
  const OpenBinder& tree = **binder;
  std::vector<KnownNode> out;
  for (const binder_model::BinderNode& node : binder_model::flatten_tree(tree)) {
    if (node.trashed) continue;
    if (auto path = binder_model::node_disk_path(tree, node.ulid)) {
      out.push_back({node.ulid, binder_model::normalize_rel_path({}, *path), node.kind});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The folders (each before what it holds) and the regular files of the project that the watcher
// reports, by absolute path.
void walk_project(const fs::path& root, std::vector<fs::path>& folders, std::vector<fs::path>& files) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string rel = binder_model::normalize_rel_path(root, entry.path());
    std::error_code kind_ec;
    const bool folder = entry.is_directory(kind_ec) && !entry.is_symlink(kind_ec);
    if (is_ignored_path(rel)) {
      if (folder) it.disable_recursion_pending();
      continue;
    }
    if (folder) {
      folders.push_back(entry.path());
    } else if (entry.is_regular_file(kind_ec)) {
      files.push_back(entry.path());
    }
  }
  if (ec) util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: rescan of {} stopped: {}", root.string(), ec.message());
}

bool becomes_a_node(const WatchedPath& path_class, std::string_view rel_path) {
  return path_class.kind == WatchedClass::document || path_class.kind == WatchedClass::canvas ||
         path_class.kind == WatchedClass::image || is_suffixed_markdown_conflict_copy(rel_path);
}

// The content hash of the index row at the path: none without an index or a row.
std::optional<std::string> indexed_hash(const WatcherTask& task, const std::string& rel_path) {
  if (!task.deps.search) return std::nullopt;
  auto index = task.deps.search->lock_index_ignoring_poison();
  if (!index->has_value()) return std::nullopt;
  auto row = db_index::node_by_path(**index, rel_path);
  if (!row || !*row) return std::nullopt;
  return (*row)->content_hash;
}

bool has_index(const WatcherTask& task) {
  if (!task.deps.search) return false;
  return task.deps.search->lock_index_ignoring_poison()->has_value();
}

}  // namespace

void rescan_project(const WatcherTask& task) {
  const std::optional<std::vector<KnownNode>> before = known_nodes(task);
  if (!before) return;
  util_io::log_info(kWatcherReactLogTarget, "fs-watcher: changes were missed, comparing {} with the binder",
                    task.root.string());
  const fs::path canonical_root = canonical_watch_root(task.root);
  const bool indexed = has_index(task);
  bool changed = false;
  // The paths the binder knows, looked up again only after a reaction (which may change them).
  std::set<std::string> known_paths;
  const auto refresh_known = [&] {
    known_paths.clear();
    if (auto now = known_nodes(task)) {
      for (const KnownNode& n : *now) known_paths.insert(n.rel_path);
    }
  };
  refresh_known();
  const auto known_at = [&](const std::string& rel_path) { return known_paths.contains(rel_path); };
  const auto react = [&](WatchEventKind kind, const fs::path& path) {
    apply_watcher_batch(task, WatchEvent{kind, path});
    refresh_known();
  };

  std::vector<fs::path> folders, files;
  walk_project(task.root, folders, files);
  // A folder first, so that a folder renamed outside takes its node along before its files are
  // looked at one by one.
  for (const fs::path& folder : folders) {
    const std::string rel = watched_rel_path(task.root, canonical_root, folder);
    if (!known_at(rel)) react(WatchEventKind::Created, folder);
  }
  for (const fs::path& file : files) {
    const std::string rel = watched_rel_path(task.root, canonical_root, file);
    const WatchedPath path_class = classify_watched_path(rel);
    if (!becomes_a_node(path_class, rel)) continue;
    if (!known_at(rel)) {
      react(WatchEventKind::Created, file);
      continue;
    }
    if (!indexed || path_class.kind == WatchedClass::image) continue;
    auto bytes = util_io::read_file_bytes(file);
    if (!bytes) continue;
    if (indexed_hash(task, rel) != util_io::content_hash(*bytes)) {
      react(WatchEventKind::Modified, file);
      changed = true;
    }
  }
  // Gone files: an image takes its node along, a document or a canvas its rows (its node stays).
  for (const KnownNode& node : *before) {
    if (node.kind != NodeKind::image && node.kind != NodeKind::document && node.kind != NodeKind::canvas) continue;
    const fs::path file = task.root / node.rel_path;
    if (can_examine(file)) continue;
    if (node.kind != NodeKind::image) {
      if (!indexed_hash(task, node.rel_path)) continue;
      changed = true;
    }
    react(WatchEventKind::Removed, file);
  }

  const std::optional<std::vector<KnownNode>> after = known_nodes(task);
  if (!after) return;
  if (changed || *after != *before) task.deps.events->emit_app_event(kBinderReloadEvent, util_io::json::Value());
}

}  // namespace velmora::command_api::watcher_react_detail
