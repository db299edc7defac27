#include <sqlite3.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "align_internal.hpp"
#include "file_workers.hpp"
#include "index_file_scan.hpp"
#include "rebuild_internal.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/parallel_for.hpp"

namespace velmora::project_manager {
namespace {

namespace fs = std::filesystem;
using detail::ScannedFile;

struct FileScan {
  std::expected<ScannedFile, std::error_code> scanned = std::unexpected(std::error_code());
  std::optional<document_io::Document> bible_document;  // story-bible documents that parse
};

FileScan scan_one(const fs::path& root, const fs::path& file) {
  FileScan out;
  const bool bible_document =
      detail::is_bible_document_path(binder_model::normalize_rel_path(root, file), file);
  out.scanned = detail::scan_file(root, file, bible_document);
  if (out.scanned && bible_document) {
    auto parsed = document_io::parse_document_text(out.scanned->bytes, file);
    if (parsed) out.bible_document = std::move(*parsed);
    out.scanned->bytes.clear();
    out.scanned->bytes.shrink_to_fit();
  }
  return out;
}

// Reading, hashing, counting and parsing dominate a rebuild and touch no shared state, so they
// run on the shared pool; every database write stays on the caller's thread.
std::vector<FileScan> scan_all(const fs::path& root, const std::vector<fs::path>& files) {
  std::vector<FileScan> scans(files.size());
  util_io::parallel_for(files.size(), detail::file_workers(files.size()), [&](std::size_t, std::size_t i) {
    scans[i] = scan_one(root, files[i]);
  });
  return scans;
}

// Whether the alignment of this run already wrote exactly what indexing the file would write.
bool already_indexed(db_index::IndexDb& db, const ScannedFile& file,
                     const std::unordered_set<std::string>& indexed_by_alignment,
                     const LayoutPathMap& path_map) {
  if (!indexed_by_alignment.contains(file.disk_path)) return false;
  auto existing = db_index::node_by_path(db, file.disk_path);
  if (!existing || !*existing) return false;
  return detail::node_record_for(file, *existing, path_map) == **existing;
}

void log_realigned(std::size_t changed) {
  if (changed > 0) {
    util_io::log_record({util_io::LogLevel::info, std::string(kRebuildLogTarget),
                         "rebuild_index: realigned index identities with the layout",
                         {{"changed", std::to_string(changed)}}});
  }
}

struct Steps {
  std::expected<std::size_t, RebuildError> result;
  bool start_over = false;  // the deferred full-text rows could not be written
};

// With `deferred`, the full-text rows are written at the end instead of the bodies' batch.
Steps rebuild_steps(db_index::IndexDb& db, const fs::path& root, detail::DeferredFullText* deferred) {
  const auto entries = layout_entries(root);
  const auto path_map = layout_path_map(entries);

  // The walk only reads the folder, so it runs first: the alignment can then use the files it
  // found instead of reading them again.
  std::vector<fs::path> files;
  if (auto walked = collect_project_files(root, files); !walked) {
    log_realigned(detail::align_entries(db, root, entries, path_map, {}));
    const bool written = !deferred || deferred->finish(db, {});
    return {std::unexpected(RebuildError::io(walked.error())), !written};
  }
  std::vector<FileScan> scans = scan_all(root, files);

  std::unordered_map<std::string, const ScannedFile*> by_path;
  for (const auto& scan : scans) {
    if (scan.scanned) by_path.insert_or_assign(scan.scanned->disk_path, &*scan.scanned);
  }
  std::unordered_set<std::string> indexed_by_alignment;
  detail::PendingBodies bodies;
  log_realigned(detail::align_entries(db, root, entries, path_map,
                                      {&by_path, &indexed_by_alignment, &bodies}));

  util_io::log_debug(kRebuildLogTarget, "rebuild_index: scanning {} files in {}", files.size(),
                     root.string());
  std::vector<detail::BibleDocument> bible_documents;
  for (std::size_t i = 0; i < files.size(); ++i) {
    auto& scan = scans[i];
    if (!scan.scanned) {
      util_io::log_warn(kRebuildLogTarget, "rebuild_index: skipping {}: {}", files[i].string(),
                        RebuildError::io(scan.scanned.error()).message());
      continue;
    }
    if (!already_indexed(db, *scan.scanned, indexed_by_alignment, path_map)) {
      if (auto done = detail::write_scanned_file(db, *scan.scanned, path_map, &bodies); !done) {
        util_io::log_warn(kRebuildLogTarget, "rebuild_index: skipping {}: {}", files[i].string(),
                          done.error().message());
      }
    }
    if (scan.bible_document) {
      bible_documents.push_back({scan.scanned->disk_path, std::move(*scan.bible_document)});
    }
  }

  if (!deferred) bodies.flush(db);
  fill_parents_from_layout(db, entries);

  detail::index_craft_rows(db, bible_documents);
  detail::derive_relationships_of(db, bible_documents);

  if (deferred && !deferred->finish(db, bodies)) return {files.size(), true};
  return {files.size()};
}

// The whole run as one transaction, its full-text rows deferred when the index is empty; none
// when the index refuses the transaction.
std::optional<std::expected<std::size_t, RebuildError>> rebuild_in_one_transaction(db_index::IndexDb& db,
                                                                                    const fs::path& root) {
  for (const bool defer : {true, false}) {
    // IMMEDIATE: the write lock is waited for here, within the busy time-out. A deferred
    // transaction reads first, and its first write is then refused at once, without a wait,
    // whenever another connection of the file has written since (the open project's own, say):
    // every row after it would be skipped and the run still committed as a success.
    if (auto begun = db.execute_batch("BEGIN IMMEDIATE"); !begun) {
      // Held by another writer past the time-out: row by row, each row would meet the same lock.
      if ((begun.error().code & 0xff) == SQLITE_BUSY) {
        return std::unexpected(RebuildError::db_error(std::move(begun.error())));
      }
      return std::nullopt;
    }
    std::optional<detail::DeferredFullText> deferred;
    if (defer) {
      auto begun = detail::DeferredFullText::begin(db);
      if (!begun) {
        (void)db.execute_batch("ROLLBACK");
        continue;
      }
      deferred = std::move(*begun);
    }
    Steps steps = rebuild_steps(db, root, deferred ? &*deferred : nullptr);
    if (steps.start_over) {
      if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
      util_io::log_debug(kRebuildLogTarget,
                         "rebuild_index: the run wrote full-text rows of its own; building again with the "
                         "full-text triggers in place");
      continue;
    }
    if (!db.in_transaction() || !db.execute_batch("COMMIT")) {
      if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
      util_io::log_warn(kRebuildLogTarget,
                        "rebuild_index: the index refused the rebuild as one transaction; "
                        "writing it again row by row");
      return std::nullopt;
    }
    if (deferred) {
      util_io::log_debug(kRebuildLogTarget, "rebuild_index: full-text rows written after the node rows");
    }
    return std::move(steps.result);
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::size_t, RebuildError> rebuild_index(db_index::IndexDb& db,
                                                       const fs::path& root) {
  // One transaction for the whole run: a commit per row, and the full-text engine writing its
  // terms out at each, cost several times the indexing itself. A run cut short leaves the index
  // as it was, which the next open rebuilds again.
  std::optional<std::expected<std::size_t, RebuildError>> built;
  if (!db.in_transaction()) built = rebuild_in_one_transaction(db, root);
  if (!built) built = rebuild_steps(db, root, nullptr).result;
  if (*built) {
    util_io::log_record({util_io::LogLevel::info, std::string(kRebuildLogTarget),
                         "rebuild_index complete",
                         {{"root", root.string()}, {"count", std::to_string(**built)}}});
  }
  return std::move(*built);
}

}  // namespace velmora::project_manager
