// Filling the index database from the project folder and keeping its identities in step with
// the binder layout: one file into its node row and searchable body (index_file), the repair of
// rows that disagree with project.json (align_index_with_layout), the full rebuild with its craft
// pass (rebuild_index), and the typed relationships of story-bible entries.
//
// Nothing here keeps state between calls. Every operation runs on the caller's thread with the
// caller's IndexDb, which the caller holds for the whole run; none may be called while a
// transaction is open on that connection (upsert_node opens its own). rebuild_index may read and
// scan files on worker threads of its own, but it writes only from the calling thread.
// Failures of derived rows (bodies, tags, craft rows, relationships) are logged as warnings under
// "project_manager::rebuild" and never fail the operation.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "velmora/db-index/db_error.hpp"
#include "velmora/db-index/index_db.hpp"

namespace velmora::project_manager {

inline constexpr std::string_view kRebuildLogTarget = "project_manager::rebuild";

// One node of the layout's tree, flattened.
struct LayoutEntry {
  std::string path;  // project-relative, as stored in the layout
  std::string ulid;
  std::optional<std::string> section_type;
  std::string kind;  // "document", "folder", "canvas" or "image"
  std::optional<std::string> parent_ulid;  // the node it hangs under; none at the top level

  bool operator==(const LayoutEntry&) const = default;
};

// project.json's nodes depth-first, each node before its children, in stored order; empty
// when the layout cannot be loaded.
std::vector<LayoutEntry> layout_entries(const std::filesystem::path& root);

// Layout path → ulid; of two entries with one path the later wins.
using LayoutPathMap = std::unordered_map<std::string, std::string>;
LayoutPathMap layout_path_map(std::span<const LayoutEntry> entries);

struct RebuildError {
  enum class Kind { Io, Db };

  Kind kind = Kind::Io;
  std::error_code io_error;  // Io
  db_index::DbError db;      // Db

  static RebuildError io(std::error_code error);
  static RebuildError db_error(db_index::DbError error);

  // "I/O error: {}" or "DB error: {}" with the DbError's message.
  std::string message() const;
};

// Indexes one file (document, canvas or image) at `file`, an absolute path under `root`: its
// node row, a document's searchable body and a story-bible document's tags.
std::expected<void, RebuildError> index_file(db_index::IndexDb& db,
                                             const std::filesystem::path& root,
                                             const std::filesystem::path& file,
                                             const LayoutPathMap& path_map);

// Indexes layout files the index lacks, seeds missing folder rows, moves rows onto the paths
// the layout gives them and re-keys rows whose ulid differs from the layout's, in every table;
// then fills the rows' parents from the layout (fill_parents_from_layout, not counted).
// Answers the number of rows changed; never fails (each problem is logged, the node skipped).
std::size_t align_index_with_layout(db_index::IndexDb& db, const std::filesystem::path& root);

// Alignment, then every file of the folder, the craft rows of story-bible documents and their
// relationships, all in one transaction (written again row by row should the index refuse its
// commit). Answers the number of files the walk found; fails only when the folder cannot be
// walked (a file that cannot be indexed is logged and skipped).
std::expected<std::size_t, RebuildError> rebuild_index(db_index::IndexDb& db,
                                                       const std::filesystem::path& root);

// Gives every row of a layout node the layout's parent (search by folder walks these links).
// Answers the number of rows changed; a failure is logged and answers 0.
std::size_t fill_parents_from_layout(db_index::IndexDb& db, std::span<const LayoutEntry> entries);

// Indexes again every file whose row's content hash differs from the file's: a save answered
// just before the process died may have left its old row and body behind. Rows whose files
// cannot be read are left to the alignment. Answers the number of files indexed again.
std::size_t reindex_changed_files(db_index::IndexDb& db, const std::filesystem::path& root);

// Rewrites the typed relationships of every story-bible document from its front matter.
void derive_bible_relationships(db_index::IndexDb& db, const std::filesystem::path& root);

// Appends the documents ("*.md") and canvases ("*.flow.json") under `folder`, skipping folders
// named "Trash" or beginning with ".", in listing order. Any listing error stops the walk.
std::expected<void, std::error_code> collect_project_files(const std::filesystem::path& folder,
                                                           std::vector<std::filesystem::path>& out);

// The id a file on disk claims for itself.
struct ClaimedId {
  enum class Kind { none, id, unreadable };
  Kind kind = Kind::none;
  std::string id;  // Kind::id

  bool operator==(const ClaimedId&) const = default;
};
// A folder's .folder.json ulid, a canvas's header id, a document's front-matter "id:".
ClaimedId read_claimed_id(const std::filesystem::path& path, std::string_view kind);

struct CanvasHeader {
  std::optional<std::string> canvas_id;
  std::optional<std::string> name;  // non-empty when present

  bool operator==(const CanvasHeader&) const = default;
};
CanvasHeader read_canvas_header(std::string_view canvas_text);

// The searchable text of a document: what follows its front matter, leading line breaks
// removed; the whole text when it has no complete front matter block.
std::string_view body_after_front_matter(std::string_view text);

}  // namespace velmora::project_manager
