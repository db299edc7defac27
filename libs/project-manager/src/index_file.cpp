#include "index_file_scan.hpp"

#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager::detail {
namespace {

std::optional<std::string> path_map_ulid(const LayoutPathMap& path_map,
                                         const std::string& disk_path) {
  const auto it = path_map.find(disk_path);
  if (it == path_map.end()) return std::nullopt;
  return it->second;
}

template <typename T>
std::optional<T> or_existing(const std::optional<T>& own, const std::optional<T>& existing) {
  return own ? own : existing;
}

void warn_body_failure(std::string_view disk_path, const db_index::DbError& error) {
  util_io::log_warn(kRebuildLogTarget, "rebuild_index: could not index the body of {}: {}",
                    disk_path, error.message());
}

}  // namespace

db_index::NodeRecord node_record_for(const ScannedFile& file,
                                     const std::optional<db_index::NodeRecord>& existing,
                                     const LayoutPathMap& path_map) {
  const bool is_document = file.kind == "document";
  db_index::NodeRecord record;
  record.kind = file.kind;
  record.disk_path = file.disk_path;
  record.content_hash = file.content_hash;
  record.scope = file.scope;

  // A canvas's header is its own identity; a document keeps the identity its row at this path
  // already has, and only a new row takes the one its front matter claims.
  std::optional<std::string> ulid;
  if (file.kind == "canvas") ulid = file.claimed_id;
  if (!ulid && existing) ulid = existing->ulid;
  if (!ulid && is_document) ulid = file.claimed_id;
  if (!ulid) ulid = path_map_ulid(path_map, file.disk_path);
  record.ulid = ulid ? std::move(*ulid) : util_io::new_ulid();

  if (file.title) {
    record.title = *file.title;
  } else if (file.heading) {
    record.title = *file.heading;
  } else if (existing) {
    record.title = existing->title;
  } else {
    record.title = file.file_stem;
  }

  if (is_document) {
    record.synopsis = file.synopsis;
    record.word_count = file.word_count;
    record.entry_type = file.entry_type;
  }
  if (existing) {
    record.language = or_existing(file.language, existing->language);
    record.label = or_existing(file.label, existing->label);
    record.status = or_existing(file.status, existing->status);
    record.parent_ulid = existing->parent_ulid;
    record.order_index = existing->order_index;
    record.section_type = existing->section_type;
  } else {
    record.language = file.language;
    record.label = file.label;
    record.status = file.status;
  }
  return record;
}

void PendingBodies::add(std::string ulid, std::string_view disk_path, std::string_view body) {
  entries_.push_back({std::move(ulid), disk_path, body});
}

void PendingBodies::flush(db_index::IndexDb& db) {
  if (entries_.empty()) return;
  std::vector<db_index::FtsBody> bodies;
  bodies.reserve(entries_.size());
  for (const auto& entry : entries_) bodies.push_back({entry.ulid, entry.body});
  if (!db_index::update_fts_bodies(db, bodies)) {
    // Nothing of the batch stands after a failure: write the bodies one by one, so that one
    // body the index refuses costs only that body.
    for (const auto& entry : entries_) {
      if (auto done = db_index::update_fts_body(db, entry.ulid, entry.body); !done) {
        warn_body_failure(entry.disk_path, done.error());
      }
    }
  }
  entries_.clear();
}

std::expected<void, db_index::DbError> upsert_row(db_index::IndexDb& db, const db_index::NodeRecord& record) {
  return db.in_transaction() ? db_index::upsert_node_in_transaction(db, record) : db_index::upsert_node(db, record);
}

ClaimedId claimed_id_of(const ScannedFile& file) {
  const std::string name = file.abs_path.filename().string();
  if (!is_valid_utf8(name)) return {ClaimedId::Kind::unreadable, {}};
  if (!is_canvas_file_name(name) && file.abs_path.extension() != ".md") return {};
  if (!file.claimed_id) return {};
  return {ClaimedId::Kind::id, *file.claimed_id};
}

std::expected<void, RebuildError> write_scanned_file(db_index::IndexDb& db,
                                                     const ScannedFile& file,
                                                     const LayoutPathMap& path_map,
                                                     PendingBodies* pending) {
  auto found = db_index::node_by_path(db, file.disk_path);
  // A damaged row must not block the file: a failed lookup counts as no row.
  const std::optional<db_index::NodeRecord> existing =
      found ? std::move(*found) : std::optional<db_index::NodeRecord>();
  db_index::NodeRecord record = node_record_for(file, existing, path_map);
  // The file's hash goes in after its body and tags: the next open indexes again only the files
  // whose row has another hash, so a row must never have the file's hash before it holds the
  // file's text. Until then it has none, which no file's hash equals; a process that dies (or a
  // write that fails) in between leaves the file to be indexed again. A body held for the batch
  // is written only by a rebuild, which starts over after an interrupted run or fills an empty
  // body at the next open.
  const bool hash_last = file.kind == "document" && file.body && !pending;
  if (hash_last) record.content_hash.clear();
  if (auto done = upsert_row(db, record); !done) {
    return std::unexpected(RebuildError::db_error(std::move(done.error())));
  }
  if (file.kind != "document") return {};

  bool complete = true;
  if (file.body && pending) {
    pending->add(record.ulid, file.disk_path, *file.body);
  } else if (file.body) {
    if (auto done = db_index::update_fts_body(db, record.ulid, *file.body); !done) {
      warn_body_failure(file.disk_path, done.error());
      complete = false;
    }
  }
  if (file.scope == "bible") {
    if (auto done = db_index::replace_keywords(db, record.ulid, file.tags); !done) {
      util_io::log_warn(kRebuildLogTarget, "rebuild_index: failed to index tags for {}: {}",
                        file.disk_path, done.error().message());
      complete = false;
    }
  }
  if (hash_last && complete) {
    if (auto done = db.execute("UPDATE node SET content_hash = ?2 WHERE ulid = ?1",
                               {record.ulid, file.content_hash});
        !done) {
      util_io::log_warn(kRebuildLogTarget, "rebuild_index: could not record the hash of {}: {}",
                        file.disk_path, done.error().message());
    }
  }
  return {};
}

}  // namespace velmora::project_manager::detail

namespace velmora::project_manager {

std::expected<void, RebuildError> index_file(db_index::IndexDb& db,
                                             const std::filesystem::path& root,
                                             const std::filesystem::path& file,
                                             const LayoutPathMap& path_map) {
  auto scanned = detail::scan_file(root, file);
  if (!scanned) return std::unexpected(RebuildError::io(scanned.error()));
  return detail::write_scanned_file(db, *scanned, path_map);
}

}  // namespace velmora::project_manager
