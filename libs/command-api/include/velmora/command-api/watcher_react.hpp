// The reactions to the folder watcher: while a project is open, every change its watcher reports
// is applied to the open project, one event at a time in arrival order. A new document, canvas
// or image file becomes a binder node (binder-node-added); an image file that disappears takes
// its node with it (binder-node-removed); an outside edit is announced (document-changed); a
// conflict copy left by a synchronisation tool is merged into the document it copies and moved
// under conflicts/, or listed once as a conflict of kind "copy". The index follows a document
// changed, added, merged or removed outside (queued for the index writer, never waited for).
// When the watcher lost events, the folder is compared with the binder and the index and the
// page reloads its binder (binder-reload) if anything changed; it is never reloaded otherwise.
//
// One task per started watcher, on a thread of its own; it ends when the watcher is dropped
// (the next open) and the queued events are taken. It takes the binder lock only around tree
// look-ups and changes (never across reading files, merging or emitting) and goes on over a
// poisoned lock. Failures are logged under command_api::watcher_react and the task goes on.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/conflict_copy_sync.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/fs-watcher/event_channel.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"
#include "velmora/fs-watcher/watch_event.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kWatcherReactLogTarget = "command_api::watcher_react";
inline constexpr std::string_view kNodeAddedEvent = "binder-node-added";
inline constexpr std::string_view kNodeRemovedEvent = "binder-node-removed";

// What the reactions reach of the application; shared with the task for its whole life.
struct WatcherReactionDeps {
  std::shared_ptr<BinderState> binder;
  std::shared_ptr<EventEmitter> events;
  // Older versions of a document, where a merge looks for the common base besides the base
  // copy; may be null.
  std::shared_ptr<SnapshotService> snapshots;
  // None: a conflict copy that needs a decision is left on disk and only logged.
  std::shared_ptr<SyncConflictService> conflicts;
  // The project's per-machine cache folder (project_cache_dir); empty or none: no base copies,
  // so every conflict copy is surfaced rather than merged.
  std::function<std::optional<std::filesystem::path>(const std::filesystem::path& root)> cache_dir;
  // The open project's index, which follows documents changed, added or removed outside
  // through its write queue; none: the index is left alone.
  std::shared_ptr<SearchState> search;
};

// One project's reactions: the root as it was opened and the shared own-write registry.
struct WatcherTask {
  WatcherReactionDeps deps;
  std::filesystem::path root;
  fs_watcher::SharedOwnWriteRegistry registry;
};

// Takes events until the channel is closed and empty, applying each with apply_watcher_batch.
void watch_project_events(const WatcherTask& task, fs_watcher::EventReceiver events);

// The starter open_project_folder runs once a watcher started: watch_project_events on a
// detached thread that owns its task and receiver.
WatchReactionStarter watch_reaction_starter(WatcherReactionDeps deps);

// Applies one event. Events of a project that is no longer the open one are dropped.
void apply_watcher_batch(const WatcherTask& task, const fs_watcher::WatchEvent& event);

// Inserts the node unless the open project is not the one at `root` (none, or another opened
// since the event came) or a node already has its path or ULID, saves the layout (its result
// ignored) and announces the node. A node whose path in the tree would not be `rel_path` (a
// folder between it and its nearest folder node has no node) is not added.
void add_watched_node(const WatcherReactionDeps& deps, const std::filesystem::path& root,
                      binder_model::BinderNode node, std::string_view rel_path);

// For a Markdown file named like a conflict copy whose front-matter id is a node's: merges it
// into that node's document, or surfaces it. False when it is not such a copy.
bool handle_conflict_copy(const WatcherTask& task, const std::filesystem::path& abs_path,
                          std::string_view rel_path, const std::optional<std::string>& front_matter_id);

// Lists the copy as a conflict of kind "copy" unless it is listed already, then reports the
// count and emits the list.
void surface_conflict_copy(const WatcherReactionDeps& deps, const std::string& root_text,
                           std::string_view document_rel_path, std::string_view copy_rel_path);

void emit_node_removed(EventEmitter& events, std::string_view ulid);

// The reaction to a document renamed or moved by another program, for a save that found the
// file at `rel_path` (by the node's id, the old name holding no file) before the watcher told
// of it: the node follows the file as the watcher would have it follow (binder-node-removed,
// binder-node-added at the new place, the rows queued to follow when `search` is given). False
// when the node does not name a gone file, or the binder cannot name the new place.
bool follow_document_moved_outside(BinderState& binder, SearchState* search, EventEmitter* events,
                                   const std::filesystem::path& root, std::string_view ulid,
                                   const std::string& rel_path);

}  // namespace velmora::command_api
