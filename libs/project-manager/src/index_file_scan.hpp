// What index_file learns from a file's bytes alone, before it looks at the index: a pure step,
// so that the rebuild can run it on worker threads and keep the database writes on its caller's.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "file_bytes.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/records.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::project_manager::detail {

struct ScannedFile {
  std::filesystem::path abs_path;
  std::string disk_path;  // normalised, relative to the root
  std::string kind;       // "document", "canvas" or "image"
  std::string scope;      // "bible" or "manuscript"
  std::string content_hash;
  std::string file_stem;  // the file name without ".md"-style extension or ".flow.json"

  // Documents: the front-matter "id:"; canvases: the header's canvasId.
  std::optional<std::string> claimed_id;
  // Documents: the first "title:" value, even empty; canvases: the header's name.
  std::optional<std::string> title;
  std::optional<std::string> heading;  // the first "# " line of the head
  std::optional<std::string> synopsis;
  std::optional<std::string> language;
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::optional<std::string> entry_type;
  std::int64_t word_count = 0;
  std::optional<std::string> body;  // documents whose bytes are UTF-8
  std::vector<std::string> tags;    // story-bible documents
  std::string bytes;                // kept only when the caller asks (the craft pass reads them)
};

// Reads and scans one file; only reading can fail.
std::expected<ScannedFile, std::error_code> scan_file(const std::filesystem::path& root,
                                                      const std::filesystem::path& file,
                                                      bool keep_bytes = false);

// The node row for a scanned file, given the row already at its path.
db_index::NodeRecord node_record_for(const ScannedFile& file,
                                     const std::optional<db_index::NodeRecord>& existing,
                                     const LayoutPathMap& path_map);

// Searchable bodies held back to be written in one transaction: full-text indexing costs far
// less per document in one transaction than in one of its own per body. Writing them later
// gives the same rows as long as no ulid changes in between, so a re-key flushes them first.
// The texts are referenced, not copied: the files they come from must outlive the flush.
class PendingBodies {
 public:
  struct Entry {
    std::string ulid;
    std::string_view disk_path;
    std::string_view body;
  };

  void add(std::string ulid, std::string_view disk_path, std::string_view body);
  // Writes every held body (each failure warned) and forgets them.
  void flush(db_index::IndexDb& db);
  // The bodies held, in the order added.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

// Writes the row, the body and the tags of a scanned file (steps after reading); with
// `pending`, the body is held there instead of written.
std::expected<void, RebuildError> write_scanned_file(db_index::IndexDb& db,
                                                     const ScannedFile& file,
                                                     const LayoutPathMap& path_map,
                                                     PendingBodies* pending = nullptr);

// upsert_node, or inside the transaction of a rebuild its savepoint form.
std::expected<void, db_index::DbError> upsert_row(db_index::IndexDb& db, const db_index::NodeRecord& record);

// What read_claimed_id answers for a file already scanned.
ClaimedId claimed_id_of(const ScannedFile& file);

using util_io::is_valid_utf8;
bool is_canvas_file_name(std::string_view name);
bool is_bible_path(std::string_view disk_path);
std::string scope_of(std::string_view disk_path);

// Tags of a story-bible document from its head's front matter (see index_file).
std::vector<std::string> scan_front_matter_tags(std::string_view bytes);

}  // namespace velmora::project_manager::detail
