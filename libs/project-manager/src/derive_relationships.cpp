/*
 * Rebuilds the relationship rows of bible documents from their front matter. The outer function
 * collects and reads the files, then hands them to the inner one, which replaces the rows document
 * by document and can run inside a transaction or without one.
 */
#include "rebuild_internal.hpp"
#include "velmora/db-index/relationships.hpp"
#include "velmora/document-io/story_keys.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager::detail {

void derive_relationships_of(db_index::IndexDb& db, const std::vector<BibleDocument>& documents) {
  for (const auto& [disk_path, document] : documents) {
    // Relationships are stored under the document's id, so a document without one has nothing to
    // attach them to.
    if (document.meta.id.empty()) continue;
    std::vector<db_index::NewRelationship> items;
    for (auto& item : document_io::front_matter_relationships(document.meta)) {
      items.push_back({std::move(item.target), std::move(item.relationship_type),
                       std::move(item.forward_label), std::move(item.reverse_label)});
    }
    // Called for an empty list as well, so that relationships removed from the front matter do not
    // linger. A failure is logged and the next document still gets its turn.
    if (auto done = db_index::replace_relationships(db, document.meta.id, items); !done) {
      util_io::log_warn(kRebuildLogTarget, "derive_bible_relationships: {}: {}", disk_path,
                        done.error().message());
    }
  }
}

}  // namespace velmora::project_manager::detail

namespace velmora::project_manager {

void derive_bible_relationships(db_index::IndexDb& db, const std::filesystem::path& root) {
  std::vector<std::filesystem::path> files;
  if (auto walked = collect_project_files(root, files); !walked) {
    util_io::log_warn(kRebuildLogTarget, "derive_bible_relationships: could not scan {}: {}",
                      root.string(), walked.error().message());
    return;
  }
  const auto documents = detail::read_bible_documents(root, files);
  // One transaction rather than a commit per statement; should the index refuse it, the
  // statements are run again each on its own, as they would have been.
  if (!db.in_transaction() && db.execute_batch("BEGIN")) {
    detail::derive_relationships_of(db, documents);
    // If COMMIT is refused, the rollback below undoes the batch and the work is repeated without a
    // transaction. When the caller already has one open, this block is skipped and the statements
    // join it.
    if (db.in_transaction() && db.execute_batch("COMMIT")) return;
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
  }
  detail::derive_relationships_of(db, documents);
}

}  // namespace velmora::project_manager
