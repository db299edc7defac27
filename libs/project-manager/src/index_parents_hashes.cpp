// Two repairs of rows that are otherwise in step: the parent links the layout gives, and rows
// left behind by a save whose index write never ran.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "file_workers.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/parallel_for.hpp"

namespace velmora::project_manager {

namespace {

// Every row's parent link as the index holds it: an index already in step with the layout is
// checked in memory, without a statement per node.
std::expected<std::unordered_map<std::string, std::optional<std::string>>, db_index::DbError> parents_now(
    db_index::IndexDb& db) {
  std::unordered_map<std::string, std::optional<std::string>> parents;
  auto read = db.for_each_row("SELECT ulid, parent_ulid FROM node", {},
                              [&](const db_index::Row& row) -> std::expected<void, db_index::DbError> {
                                auto ulid = row.text(0);
                                if (!ulid) return std::unexpected(std::move(ulid.error()));
                                auto parent = row.optional_text(1);
                                if (!parent) return std::unexpected(std::move(parent.error()));
                                parents.insert_or_assign(std::move(*ulid), std::move(*parent));
                                return {};
                              });
  if (!read) return std::unexpected(std::move(read.error()));
  return parents;
}

std::expected<std::size_t, db_index::DbError> set_parents(db_index::IndexDb& db,
                                                          std::span<const LayoutEntry> entries) {
  auto parents = parents_now(db);
  if (!parents) {
    util_io::log_warn(kRebuildLogTarget, "could not read the parent links of the index: {}",
                      parents.error().message());
    return std::unexpected(std::move(parents.error()));
  }
  std::size_t changed = 0;
  for (const LayoutEntry& entry : entries) {
    const auto row = parents->find(entry.ulid);
    if (row == parents->end()) continue;
    // A parent without a row of its own is no link (the column references node rows).
    std::optional<std::string> want;
    if (entry.parent_ulid && parents->contains(*entry.parent_ulid)) want = entry.parent_ulid;
    if (row->second == want) continue;
    auto set = db.execute("UPDATE node SET parent_ulid = ?2 WHERE ulid = ?1", {entry.ulid, want});
    if (!set) {
      util_io::log_warn(kRebuildLogTarget, "could not set the parent of {} in the index: {}", entry.path,
                        set.error().message());
      return std::unexpected(std::move(set.error()));
    }
    row->second = std::move(want);
    changed += static_cast<std::size_t>(*set);
  }
  return changed;
}

}  // namespace

std::size_t fill_parents_from_layout(db_index::IndexDb& db, std::span<const LayoutEntry> entries) {
  if (entries.empty()) return 0;
  // Inside a rebuild's transaction the links join it as they are set: a savepoint around
  // thousands of updates costs the engine far more than the updates (each statement's end
  // walks the savepoint's whole journal), and only an index failing the whole rebuild can
  // refuse these updates.
  if (db.in_transaction()) {
    auto changed = set_parents(db, entries);
    return changed ? *changed : 0;
  }
  // IMMEDIATE: the links are read first, and a deferred transaction's first update would be
  // refused at once, without the busy time-out, had another connection written since.
  if (!db.execute_batch("BEGIN IMMEDIATE")) return 0;
  auto changed = set_parents(db, entries);
  if (!changed) {
    (void)db.execute_batch("ROLLBACK");
    return 0;
  }
  if (!db.execute_batch("COMMIT")) {
    (void)db.execute_batch("ROLLBACK");
    return 0;
  }
  return *changed;
}

std::size_t reindex_changed_files(db_index::IndexDb& db, const std::filesystem::path& root) {
  auto rows = db_index::node_records(db, "FROM node WHERE kind <> 'folder'");
  if (!rows) {
    util_io::log_warn(kRebuildLogTarget, "could not compare the index with the files: {}", rows.error().message());
    return 0;
  }
  // Reading and hashing every file is the whole cost when nothing changed: on the shared pool.
  std::vector<char> changed(rows->size(), 0);
  util_io::parallel_for(rows->size(), detail::file_workers(rows->size()), [&](std::size_t, std::size_t i) {
    const db_index::NodeRecord& row = (*rows)[i];
    auto bytes = util_io::read_file_bytes(node_path(root, row.disk_path));
    changed[i] = bytes && util_io::content_hash(*bytes) != row.content_hash;
  });
  std::optional<LayoutPathMap> path_map;
  std::size_t reindexed = 0;
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (!changed[i]) continue;
    const db_index::NodeRecord& row = (*rows)[i];
    const std::filesystem::path file = node_path(root, row.disk_path);
    if (!path_map) path_map = layout_path_map(layout_entries(root));
    if (auto done = index_file(db, root, file, *path_map); !done) {
      util_io::log_warn(kRebuildLogTarget, "could not index {} again: {}", row.disk_path, done.error().message());
      continue;
    }
    ++reindexed;
  }
  return reindexed;
}

}  // namespace velmora::project_manager
