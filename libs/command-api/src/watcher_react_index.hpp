// The index side of the reactions: a document changed, added or removed outside the application
// has its rows brought in step with its file, through the index write queue, so the reaction
// never waits for the index. Thread-safe (the queue's own lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/watcher_react.hpp"

namespace velmora::command_api::watcher_react_detail {

// A document node of the binder at an event's path, and the index its rows are for.
struct IndexedDocument {
  std::string ulid;
  std::optional<std::string> parent_ulid;
  std::uint64_t index_generation = 0;
};

// The document node whose disk path is `rel_path`, if any.
std::optional<IndexedDocument> document_at(const OpenBinder& tree, std::string_view rel_path);

// The canvas node whose disk path is `rel_path`, if any (its parent and index as for a document).
std::optional<IndexedDocument> canvas_at(const OpenBinder& tree, std::string_view rel_path);

// Queues the refresh of a canvas's row from its file, as an open indexes a changed canvas; a
// canvas whose header now claims another node's id leaves the row alone, and the row of a
// canvas that is gone goes.
void queue_canvas_refresh(const WatcherTask& task, const std::string& rel_path, const IndexedDocument& canvas);

// Queues the removal of an image's row once its node went with its file.
void queue_image_row_removal(const WatcherTask& task, const std::string& ulid, std::uint64_t index_generation);

// Queues the refresh of the document's rows (nothing without a search state): when it runs,
// the file as it is then is indexed as an open indexes a changed file, under the binder's
// parent, and a story-bible entry's craft rows as its save writes them (a row made anew gets
// back the appearances the themes give it); when the file is gone, the document's row at that
// path goes with its derived rows.
void queue_document_refresh(const WatcherTask& task, const std::string& rel_path, const IndexedDocument& document);

// A folder node made for a document moved into a folder the binder had no node for.
struct FolderRow {
  std::string ulid, rel_path, title;
  std::optional<std::string> parent_ulid;
};

// A document moved outside from `old_rel` to `new_rel`: its row (and the rows that refer to it)
// takes the new path, then is refreshed from the file there; `new_folders` (top first) get their
// rows first, unless the index has them. Queued in place of a refresh of the old path still
// waiting, which would drop the row the file's gone name had.
// `search` none: nothing is queued.
void queue_document_move(SearchState* search, const std::filesystem::path& root, const std::string& old_rel,
                         const std::string& new_rel, const IndexedDocument& document,
                         const std::vector<FolderRow>& new_folders = {});

// A folder moved outside from `old_rel` to `new_rel`: its row and every row below it take the
// new paths (the folder's row also its new parent); the files themselves did not change.
void queue_folder_move(const WatcherTask& task, const std::string& old_rel, const std::string& new_rel,
                       const std::optional<std::string>& new_parent, std::uint64_t index_generation);

}  // namespace velmora::command_api::watcher_react_detail
