#include "velmora/command-api/watcher_react.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/binder_records.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/watcher_react_plan.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"
#include "watcher_react_files.hpp"
#include "watcher_react_index.hpp"
#include "watcher_react_rescan.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using binder_model::BinderNode;
using binder_model::BinderTree;
using fs_watcher::WatchEvent;
using watcher_react_detail::can_examine;
using watcher_react_detail::IndexedDocument;
using watcher_react_detail::queue_document_move;
using watcher_react_detail::queue_folder_move;
using watcher_react_detail::queue_canvas_refresh;
using watcher_react_detail::queue_document_refresh;
using watcher_react_detail::queue_image_row_removal;
using watcher_react_detail::read_text_file;

// `indexed`, `canvas`: the document or canvas node at the path, whose rows follow an outside
// edit. The application's own writes are indexed by the writes themselves.
void announce_change(const WatcherTask& task, const fs::path& abs_path, const std::string& rel_path,
                     const std::optional<IndexedDocument>& indexed, const std::optional<IndexedDocument>& canvas) {
  auto text = read_text_file(abs_path);
  const std::string hash = text ? util_io::content_hash(*text) : std::string();
  if (task.registry && fs_watcher::is_own_write(*task.registry, abs_path, hash)) return;
  // Queued before the announcement, so that a search made on hearing of it finds the new text.
  if (indexed) queue_document_refresh(task, rel_path, *indexed);
  if (canvas) queue_canvas_refresh(task, rel_path, *canvas);
  task.deps.events->emit_app_event(kDocumentChangedEvent, document_changed_payload(rel_path, hash));
}

std::optional<std::string> read_or_warn(const fs::path& abs_path) {
  auto text = read_text_file(abs_path);
  if (!text) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not read {}: {}", abs_path.string(),
                      text.error());
    return std::nullopt;
  }
  return std::move(*text);
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

void remove_image_node(const WatcherTask& task, const std::string& rel_path) {
  std::optional<std::string> removed;
  std::uint64_t index_generation = 0;
  {
    auto binder = task.deps.binder->project.lock_ignoring_poison();
    if (!binder->has_value() || !same_path((*binder)->root, task.root)) return;
    OpenBinder& tree = **binder;
    std::optional<std::string> ulid = find_image_node_by_path(tree, rel_path);
    if (!ulid || !binder_model::remove_node_entry(tree, *ulid)) return;
    (void)save_binder_layout(tree);
    removed = std::move(ulid);
    index_generation = tree.index_generation;
  }
  // Its row would keep a picture that is no longer there in the search and the listings.
  queue_image_row_removal(task, *removed, index_generation);
  emit_node_removed(*task.deps.events, *removed);
}

// add_watched_node, answering whether the node was added (and announced); `before_announcing`
// runs once it is in the tree, before binder-node-added is sent.
bool insert_watched_node(const WatcherReactionDeps& deps, const fs::path& root, BinderNode node,
                         std::string_view rel_path, const std::function<void()>& before_announcing = {}) {
  std::optional<BinderNodeDto> added;
  {
    auto binder = deps.binder->project.lock_ignoring_poison();
    // Another project may have opened since the event was planned: the node is not its own.
    if (!binder->has_value() || !same_path((*binder)->root, root)) return false;
    OpenBinder& tree = **binder;
    if (binder_model::find_node(tree, node.ulid) != nullptr) return false;
    for (const BinderNode& existing : binder_model::flatten_tree(tree)) {
      if (existing.ulid == node.ulid || node_path_equals(tree, existing.ulid, rel_path)) return false;
    }
    const std::string ulid = node.ulid;
    auto path = binder_model::insert_node(tree, std::move(node));
    // Under a folder the binder does not know, the node's path would name another file: the
    // writer's edits would go there while the file itself stayed out of the binder.
    if (!path || binder_model::normalize_rel_path({}, *path) != rel_path) {
      (void)binder_model::remove_node_entry(tree, ulid);
      util_io::log_info(kWatcherReactLogTarget,
                        "fs-watcher: not adding {}: its folder is not in the binder", rel_path);
      return false;
    }
    (void)save_binder_layout(tree);
    if (const BinderNode* inserted = binder_model::find_node(tree, ulid)) {
      added = node_to_dto(tree, *inserted);
    }
  }
  if (!added) return false;
  if (before_announcing) before_announcing();
  deps.events->emit_app_event(kNodeAddedEvent, node_event_payload(*added));
  return true;
}

// Where the node stands in its parent's list, to put it back there when it cannot move.
std::size_t position_in_parent(const BinderTree& tree, const BinderNode& node) {
  const binder_model::ChildList* list = binder_model::find_child_list(tree, node.parent_ulid);
  if (list == nullptr) return 0;
  return static_cast<std::size_t>(std::find(list->begin(), list->end(), node.ulid) - list->begin());
}

void detach(BinderTree& tree, const binder_model::ParentKey& parent, const std::string& ulid) {
  binder_model::ChildList& list = binder_model::child_list(tree, parent);
  list.erase(std::remove(list.begin(), list.end(), ulid), list.end());
}

// What a move of a node reaches: the open project at `root`, its index and the page.
struct MoveContext {
  BinderState& binder;
  SearchState* search;  // none: the index is left alone
  EventEmitter* events;
  const fs::path& root;
};

bool is_below_rel(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The folder nodes a file at `rel_path` needs below its nearest folder node `parent` (none: the
// project's top), top first, each under the one before: one for every folder of the path the
// binder has no node for. Empty when the path is not below the parent's folder, or a folder's
// node would not name it back (a name that is not UTF-8 reaches us with replacement characters,
// naming no folder on disk).
std::vector<BinderNode> missing_folder_nodes(const BinderTree& tree, const std::optional<std::string>& parent,
                                             const std::string& rel_path) {
  const std::string folder_rel = fs::path(rel_path).parent_path().generic_string();
  std::string base;
  if (parent) {
    auto path = binder_model::node_disk_path(tree, *parent);
    if (!path) return {};
    base = binder_model::normalize_rel_path({}, *path);
  }
  if (folder_rel == base || (!base.empty() && !is_below_rel(folder_rel, base))) return {};
  std::vector<BinderNode> out;
  std::optional<std::string> above = parent;
  std::string so_far = base;
  for (const fs::path& part : fs::path(base.empty() ? folder_rel : folder_rel.substr(base.size() + 1))) {
    const std::string name = part.string();
    so_far = so_far.empty() ? name : so_far + "/" + name;
    std::error_code ec;
    if (name.empty() || !fs::is_directory(fs::symlink_status(project_manager::node_path(tree.root, so_far), ec))) {
      return {};
    }
    BinderNode folder;
    folder.ulid = util_io::new_ulid();
    folder.title = name;
    if (title_to_file_stem(name) != name) folder.disk_name = name;
    folder.parent_ulid = above;
    folder.kind = binder_model::NodeKind::folder;
    above = folder.ulid;
    out.push_back(std::move(folder));
  }
  return out;
}

// A document whose front-matter id is a node's whose file is gone was renamed or moved by
// another program: the node follows the file (the title from its name, the parent from its
// folder, as for a new file), its row goes with it, and the page is told it went and came back
// at its new place, so that the editor's next save does not bring the old name back. Into
// folders the binder has no node for yet, their nodes come first (announced before it), or the
// node would keep naming the gone file. A copy (the old file still there) is no move. False when
// the file is no such move.
bool move_watched_document(const MoveContext& at, const BinderNode& record, const std::string& rel_path,
                           std::uint64_t index_generation) {
  std::string old_rel;
  std::optional<BinderNodeDto> moved;
  std::vector<BinderNodeDto> new_folders;
  std::vector<watcher_react_detail::FolderRow> folder_rows;
  std::optional<std::string> new_parent;
  {
    auto binder = at.binder.project.lock_ignoring_poison();
    if (!binder->has_value() || !same_path((*binder)->root, at.root)) return false;
    OpenBinder& tree = **binder;
    BinderNode* node = binder_model::find_node(tree, record.ulid);
    if (node == nullptr || node->kind != binder_model::NodeKind::document || node->trashed) return false;
    auto old_path = binder_model::node_disk_path(tree, record.ulid);
    if (!old_path) return false;
    old_rel = binder_model::normalize_rel_path({}, *old_path);
    if (old_rel == rel_path || can_examine(project_manager::node_path(at.root, old_rel))) return false;
    if (node_exists_at_path(tree, rel_path)) return false;
    const BinderNode before = *node;
    const std::size_t position = position_in_parent(tree, before);
    std::vector<BinderNode> folders = missing_folder_nodes(tree, record.parent_ulid, rel_path);
    std::vector<std::string> added;  // the folder nodes inserted, top first
    for (BinderNode& folder : folders) {
      const std::string ulid = folder.ulid;
      (void)binder_model::insert_node(tree, std::move(folder));
      added.push_back(ulid);
    }
    detach(tree, before.parent_ulid, before.ulid);
    node->parent_ulid = added.empty() ? record.parent_ulid : std::optional<std::string>(added.back());
    node->title = record.title;
    node->disk_name = record.disk_name;
    binder_model::child_list(tree, node->parent_ulid).push_back(node->ulid);
    auto new_path = binder_model::node_disk_path(tree, record.ulid);
    // Where the node would still name another file, it stays, and no folder node is left behind.
    if (!new_path || binder_model::normalize_rel_path({}, *new_path) != rel_path) {
      detach(tree, node->parent_ulid, node->ulid);
      *node = before;
      for (auto it = added.rbegin(); it != added.rend(); ++it) (void)binder_model::remove_node_entry(tree, *it);
      binder_model::insert_child_at(binder_model::child_list(tree, before.parent_ulid), position, before.ulid);
      return false;
    }
    (void)save_binder_layout(tree);
    for (const std::string& ulid : added) {
      const BinderNode* folder = binder_model::find_node(tree, ulid);
      auto path = binder_model::node_disk_path(tree, ulid);
      if (folder == nullptr || !path) continue;
      new_folders.push_back(node_to_dto(tree, *folder));
      folder_rows.push_back({ulid, binder_model::normalize_rel_path({}, *path), folder->title, folder->parent_ulid});
    }
    new_parent = node->parent_ulid;
    moved = node_to_dto(tree, *node);
  }
  util_io::log_info(kWatcherReactLogTarget, "fs-watcher: {} moved outside to {}", old_rel, rel_path);
  queue_document_move(at.search, at.root, old_rel, rel_path, IndexedDocument{record.ulid, new_parent, index_generation},
                      folder_rows);
  if (at.events != nullptr) {
    emit_node_removed(*at.events, record.ulid);
    for (const BinderNodeDto& folder : new_folders) at.events->emit_app_event(kNodeAddedEvent, node_event_payload(folder));
    at.events->emit_app_event(kNodeAddedEvent, node_event_payload(*moved));
  }
  return true;
}

// A folder node whose folder is gone, and the documents below it by their paths inside it.
struct GoneFolder {
  std::string ulid;
  std::string old_rel;
  std::vector<std::pair<std::string, std::string>> documents;  // (ULID, path below the folder)
};

// A folder that appeared where the binder has no node, holding documents that claim the ids of
// the documents under a folder node whose folder is gone, is that folder renamed or moved by
// another program (a folder has no id of its own to tell). Its node follows it, the nodes below
// it with it; the page is told the folder went, then of it and of each node below it at its new
// place. A copy (the old folder still there) is no move. False when the folder is no such move.
bool move_watched_folder(const WatcherTask& task, const fs::path& abs_path, const std::string& rel_path,
                         std::uint64_t index_generation) {
  std::vector<GoneFolder> gone;
  {
    auto binder = task.deps.binder->project.lock_ignoring_poison();
    if (!binder->has_value() || !same_path((*binder)->root, task.root)) return false;
    const OpenBinder& tree = **binder;
    if (node_exists_at_path(tree, rel_path)) return false;
    std::vector<std::pair<BinderNode, std::string>> nodes;
    for (BinderNode& n : binder_model::flatten_tree(tree)) {
      auto path = binder_model::node_disk_path(tree, n.ulid);
      if (path) nodes.emplace_back(std::move(n), binder_model::normalize_rel_path({}, *path));
    }
    for (const auto& [folder, folder_rel] : nodes) {
      if (folder.kind != binder_model::NodeKind::folder || folder.trashed || is_below_rel(rel_path, folder_rel)) continue;
      if (can_examine(project_manager::node_path(task.root, folder_rel))) continue;
      GoneFolder candidate{folder.ulid, folder_rel, {}};
      for (const auto& [below, below_rel] : nodes) {
        if (below.kind == binder_model::NodeKind::document && is_below_rel(below_rel, folder_rel)) {
          candidate.documents.emplace_back(below.ulid, below_rel.substr(folder_rel.size() + 1));
        }
      }
      if (!candidate.documents.empty()) gone.push_back(std::move(candidate));
    }
  }
  // Read without the lock: which gone folder's documents are here, under their ids.
  const GoneFolder* moved_from = nullptr;
  for (const GoneFolder& candidate : gone) {
    for (const auto& [ulid, below] : candidate.documents) {
      const project_manager::ClaimedId claimed = project_manager::read_claimed_id(abs_path / below, "document");
      if (claimed.kind == project_manager::ClaimedId::Kind::id && claimed.id == ulid) {
        moved_from = &candidate;
        break;
      }
    }
    if (moved_from != nullptr) break;
  }
  if (moved_from == nullptr) return false;

  std::vector<BinderNodeDto> announced;
  std::optional<std::string> new_parent;
  {
    auto binder = task.deps.binder->project.lock_ignoring_poison();
    if (!binder->has_value() || !same_path((*binder)->root, task.root)) return false;
    OpenBinder& tree = **binder;
    BinderNode* folder = binder_model::find_node(tree, moved_from->ulid);
    if (folder == nullptr || folder->trashed || !node_path_equals(tree, folder->ulid, moved_from->old_rel) ||
        node_exists_at_path(tree, rel_path) ||
        can_examine(project_manager::node_path(task.root, moved_from->old_rel))) {
      return false;
    }
    const BinderNode before = *folder;
    const std::size_t position = position_in_parent(tree, before);
    const std::string name = fs::path(rel_path).filename().string();
    detach(tree, before.parent_ulid, before.ulid);
    folder->parent_ulid = find_ancestor_folder(tree, rel_path);
    folder->title = name;
    folder->disk_name = title_to_file_stem(name) != name ? std::optional<std::string>(name) : std::nullopt;
    binder_model::child_list(tree, folder->parent_ulid).push_back(folder->ulid);
    auto new_path = binder_model::node_disk_path(tree, folder->ulid);
    if (!new_path || binder_model::normalize_rel_path({}, *new_path) != rel_path) {
      detach(tree, folder->parent_ulid, folder->ulid);
      *folder = before;
      binder_model::insert_child_at(binder_model::child_list(tree, before.parent_ulid), position, before.ulid);
      return false;
    }
    new_parent = folder->parent_ulid;
    (void)save_binder_layout(tree);
    for (const BinderNode& n : binder_model::flatten_tree(tree)) {
      auto path = binder_model::node_disk_path(tree, n.ulid);
      if (!path) continue;
      const std::string p = binder_model::normalize_rel_path({}, *path);
      if (p == rel_path || is_below_rel(p, rel_path)) announced.push_back(node_to_dto(tree, n));
    }
  }
  util_io::log_info(kWatcherReactLogTarget, "fs-watcher: folder {} moved outside to {}", moved_from->old_rel, rel_path);
  queue_folder_move(task, moved_from->old_rel, rel_path, new_parent, index_generation);
  emit_node_removed(*task.deps.events, moved_from->ulid);
  for (const BinderNodeDto& dto : announced) task.deps.events->emit_app_event(kNodeAddedEvent, node_event_payload(dto));
  return true;
}

// A name that is not UTF-8 reaches the binder with replacement characters: its node would name
// a file that does not exist, so such a file stays out of the binder, as on opening.
bool add_nameable_node(const WatcherTask& task, BinderNode node, const fs::path& abs_path,
                       const std::string& rel_path, const std::function<void()>& before_announcing = {}) {
  if (!util_io::is_valid_utf8(abs_path.filename().native())) {
    util_io::log_info(kWatcherReactLogTarget, "fs-watcher: not adding {}: its name is not valid UTF-8", rel_path);
    return false;
  }
  return insert_watched_node(task.deps, task.root, std::move(node), rel_path, before_announcing);
}

// `index_generation`: that of the binder the plan was made from.
void carry_out(const WatcherTask& task, const PlannedReaction& plan, const fs::path& abs_path,
               const std::string& rel_path, const std::optional<IndexedDocument>& indexed,
               const std::optional<IndexedDocument>& canvas, std::uint64_t index_generation) {
  switch (plan.step) {
    case ReactionStep::nothing: return;
    case ReactionStep::announce_change:
      // A folder holds no text to announce: it appears at a node's path when the binder moves or
      // makes it, and what changes inside it comes with the events of its files.
      if (is_folder(abs_path)) return;
      announce_change(task, abs_path, rel_path, indexed, canvas);
      return;
    case ReactionStep::remove_image: remove_image_node(task, rel_path); return;
    case ReactionStep::add_image:
      add_nameable_node(task, image_node_record(rel_path, plan.parent), abs_path, rel_path);
      return;
    case ReactionStep::add_canvas: {
      auto text = read_or_warn(abs_path);
      if (!text) return;
      BinderNode node = canvas_node_record(plan.path_class.canvas_name, *text, plan.parent);
      const IndexedDocument added{node.ulid, plan.parent, index_generation};
      add_nameable_node(task, std::move(node), abs_path, rel_path,
                        [&] { queue_canvas_refresh(task, rel_path, added); });
      return;
    }
    case ReactionStep::add_document:
    case ReactionStep::merge_copy_only: {
      auto text = read_or_warn(abs_path);
      if (!text) return;
      const std::optional<std::string> id = document_io::scan_front_matter(*text);
      if (handle_conflict_copy(task, abs_path, rel_path, id)) return;
      // A copy renamed past ".md" never becomes a node: its name is not a document's.
      if (plan.step == ReactionStep::merge_copy_only) return;
      BinderNode node = document_node_record(rel_path, id, plan.parent);
      if (id && util_io::is_valid_utf8(abs_path.filename().native()) &&
          move_watched_document(MoveContext{*task.deps.binder, task.deps.search.get(), task.deps.events.get(), task.root},
                                node, rel_path, index_generation)) {
        return;
      }
      const IndexedDocument added{node.ulid, plan.parent, index_generation};
      // Only a node that was added: another node's id in the file must not take over its rows.
      add_nameable_node(task, std::move(node), abs_path, rel_path,
                        [&] { queue_document_refresh(task, rel_path, added); });
      return;
    }
  }
}

}  // namespace

void emit_node_removed(EventEmitter& events, std::string_view ulid) {
  events.emit_app_event(kNodeRemovedEvent, util_io::json::Value::object({{"ulid", {}, util_io::json::Value::string(std::string(ulid))}}));
}

bool follow_document_moved_outside(BinderState& binder, SearchState* search, EventEmitter* events,
                                   const fs::path& root, std::string_view ulid, const std::string& rel_path) {
  if (!util_io::is_valid_utf8(fs::path(rel_path).filename().native())) return false;
  std::optional<std::string> parent;
  std::uint64_t index_generation = 0;
  {
    auto project = binder.project.lock_ignoring_poison();
    if (!project->has_value() || !same_path((*project)->root, root)) return false;
    parent = find_ancestor_folder(**project, rel_path);
    index_generation = (*project)->index_generation;
  }
  return move_watched_document(MoveContext{binder, search, events, root},
                               document_node_record(rel_path, std::string(ulid), std::move(parent)), rel_path,
                               index_generation);
}

void add_watched_node(const WatcherReactionDeps& deps, const fs::path& root, BinderNode node,
                      std::string_view rel_path) {
  (void)insert_watched_node(deps, root, std::move(node), rel_path);
}

void apply_watcher_batch(const WatcherTask& task, const WatchEvent& event) {
  if (event.kind == fs_watcher::WatchEventKind::Rescan) {
    watcher_react_detail::rescan_project(task);
    return;
  }
  const fs::path canonical_root = canonical_watch_root(task.root);
  const std::string rel_path = watched_rel_path(task.root, canonical_root, event.path);
  const bool file_present = can_examine(event.path);
  PlannedReaction plan;
  std::optional<IndexedDocument> indexed;
  std::optional<IndexedDocument> canvas;
  std::uint64_t index_generation = 0;
  {
    auto binder = task.deps.binder->project.lock_ignoring_poison();
    const OpenBinder* tree = binder->has_value() ? &**binder : nullptr;
    if (tree != nullptr && !same_path(tree->root, task.root)) return;
    plan = plan_reaction(event.kind, rel_path, file_present, tree);
    if (tree != nullptr) {
      index_generation = tree->index_generation;
      if (plan.path_class.kind == WatchedClass::document) indexed = watcher_react_detail::document_at(*tree, rel_path);
      if (plan.path_class.kind == WatchedClass::canvas) canvas = watcher_react_detail::canvas_at(*tree, rel_path);
    }
  }
  // A document or canvas gone from outside keeps its node but not its rows: what they offer to
  // the search and the listings is no longer there.
  if (!file_present && indexed) queue_document_refresh(task, rel_path, *indexed);
  if (!file_present && canvas) queue_canvas_refresh(task, rel_path, *canvas);
  if (plan.step == ReactionStep::nothing && plan.path_class.kind == WatchedClass::other &&
      event.kind != fs_watcher::WatchEventKind::Removed && is_folder(event.path)) {
    (void)move_watched_folder(task, event.path, rel_path, index_generation);
    return;
  }
  carry_out(task, plan, event.path, rel_path, indexed, canvas, index_generation);
}

void watch_project_events(const WatcherTask& task, fs_watcher::EventReceiver events) {
  for (;;) {
    auto event = events.recv();
    if (!event) return;  // the watcher was dropped and every queued event taken
    try {
      apply_watcher_batch(task, *event);
    } catch (const std::exception& error) {
      util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not apply the change of {}: {}",
                        event->path.string(), error.what());
    } catch (...) {
      util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not apply the change of {}",
                        event->path.string());
    }
  }
}

WatchReactionStarter watch_reaction_starter(WatcherReactionDeps deps) {
  return [deps = std::move(deps)](fs::path root, fs_watcher::EventReceiver events,
                                  fs_watcher::SharedOwnWriteRegistry registry) {
    WatcherTask task{deps, std::move(root), std::move(registry)};
    try {
      std::thread([task = std::move(task), events = std::move(events)]() mutable {
        watch_project_events(task, std::move(events));
      }).detach();
    } catch (const std::exception& error) {
      util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not start the reactions: {}",
                        error.what());
    }
  };
}

}  // namespace velmora::command_api
