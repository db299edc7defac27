// Story-bible documents as the rebuild's craft and relationship passes read them.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "index_file_scan.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/document-io/document.hpp"

namespace velmora::project_manager::detail {

struct BibleDocument {
  std::string disk_path;
  document_io::Document document;
};

// The story-bible documents among `files` that read and parse, in the order given.
std::vector<BibleDocument> read_bible_documents(const std::filesystem::path& root,
                                                const std::vector<std::filesystem::path>& files);

bool is_bible_document_path(std::string_view disk_path, const std::filesystem::path& file);

// Theme appearances, fulfilled beats and scaffolds of the given documents.
void index_craft_rows(db_index::IndexDb& db, const std::vector<BibleDocument>& documents);

// replace_relationships for each document with an id.
void derive_relationships_of(db_index::IndexDb& db, const std::vector<BibleDocument>& documents);

// A rebuild into an empty index writes its node rows with the node table's full-text triggers
// and its own indexes set aside, then every full-text row once, as the triggers and the batch of
// bodies would have left them, row ids included, and the indexes over the finished rows. Through
// the triggers each node row's statement made the engine write its pending terms out (a
// statement journal is a savepoint for the full-text table), and each body then replaced the
// row its trigger had made: most of a first open's rebuild.
class DeferredFullText {
 public:
  // Inside the caller's transaction, on an index without node or full-text rows whose node
  // table has the three full-text triggers and no other: drops them and the node table's
  // indexes. None when the index does not qualify; an error when a drop failed (the caller
  // rolls the transaction back).
  static std::expected<std::optional<DeferredFullText>, db_index::DbError> begin(db_index::IndexDb& db);

  // Writes the full-text rows of the node rows now present, with `bodies` as their batch would
  // have written them, and makes the indexes and triggers again. False when the run wrote
  // full-text rows of its own (a re-key, a file indexed outside the scan), the transaction
  // ended or a write failed: the caller rolls back and builds again with the triggers in place.
  bool finish(db_index::IndexDb& db, const PendingBodies& bodies);

 private:
  std::vector<std::string> schema_;  // the CREATE statements dropped, in schema order
};

}  // namespace velmora::project_manager::detail
