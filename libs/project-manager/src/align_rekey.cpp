#include <string>
#include <utility>
#include <vector>

#include "align_internal.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager::detail {
namespace {

using db_index::DbError;

// Every column that holds a node's ulid, the key itself first. The foreign keys are deferred
// so that the parent key may change before the rows that refer to it.
constexpr std::string_view kRekeyStatements[] = {
    "UPDATE node SET ulid = ?2 WHERE ulid = ?1",
    "UPDATE node SET parent_ulid = ?2 WHERE parent_ulid = ?1",
    "UPDATE node_keyword SET node_ulid = ?2 WHERE node_ulid = ?1",
    "UPDATE snapshot SET node_ulid = ?2 WHERE node_ulid = ?1",
    "UPDATE story_link SET src_ulid = ?2 WHERE src_ulid = ?1",
    "UPDATE story_link SET target_ulid = ?2 WHERE target_ulid = ?1",
    "UPDATE story_relationship SET from_ulid = ?2 WHERE from_ulid = ?1",
    "UPDATE story_relationship SET to_ulid = ?2 WHERE to_ulid = ?1",
    "UPDATE craft_link SET source_ulid = ?2 WHERE source_ulid = ?1",
    "UPDATE craft_link SET target_id = ?2 WHERE target_id = ?1",
    "UPDATE craft_scaffold SET node_ulid = ?2 WHERE node_ulid = ?1",
};

// Inside a rebuild's transaction: the same statements in a savepoint. The foreign keys are
// deferred only for the re-key; what it leaves dangling fails the rebuild's commit.
std::expected<void, DbError> run_rekey_nested(db_index::IndexDb& db, std::string_view old_ulid,
                                              std::string_view new_ulid) {
  auto done = db_index::in_savepoint(db, "rekey_node", [&]() -> std::expected<void, DbError> {
    if (auto deferred = db.execute_batch("PRAGMA defer_foreign_keys = ON"); !deferred) return deferred;
    for (const auto sql : kRekeyStatements) {
      if (auto moved = db.execute(sql, {old_ulid, new_ulid}); !moved) {
        return std::unexpected(std::move(moved.error()));
      }
    }
    return {};
  });
  (void)db.execute_batch("PRAGMA defer_foreign_keys = OFF");
  return done;
}

std::expected<void, DbError> run_rekey(db_index::IndexDb& db, std::string_view old_ulid,
                                       std::string_view new_ulid) {
  if (db.in_transaction()) return run_rekey_nested(db, old_ulid, new_ulid);
  if (auto begun = db.execute_batch("BEGIN IMMEDIATE; PRAGMA defer_foreign_keys = ON;");
      !begun) {
    // A failed BEGIN leaves no transaction; a failed PRAGMA after it would.
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    return begun;
  }
  for (const auto sql : kRekeyStatements) {
    if (auto done = db.execute(sql, {old_ulid, new_ulid}); !done) {
      (void)db.execute_batch("ROLLBACK");
      return std::unexpected(std::move(done.error()));
    }
  }
  if (auto committed = db.execute_batch("COMMIT"); !committed) {
    // A refused COMMIT (a foreign key left dangling) keeps the transaction open; leaving it so
    // would make every later write of this connection fail.
    if (db.in_transaction()) (void)db.execute_batch("ROLLBACK");
    return committed;
  }
  return {};
}

}  // namespace

bool rekey_node(db_index::IndexDb& db, std::string_view path, std::string_view old_ulid,
                std::string_view new_ulid) {
  auto warn = [&](const DbError& error) {
    util_io::log_warn(kRebuildLogTarget,
                      "align_index_with_layout: could not re-key {} from {} to {} ({})", path,
                      old_ulid, new_ulid, error.message());
  };
  // The bodies are written back afterwards so that the node's and its children's searchable
  // text survives the key change whatever the full-text triggers do with it.
  auto bodies = db_index::query_rows(
      db,
      "SELECT ulid, body FROM doc_fts WHERE body <> '' AND (ulid = ?1 OR ulid IN (SELECT ulid "
      "FROM node WHERE parent_ulid = ?1))",
      {old_ulid},
      [](const db_index::Row& row) -> std::expected<std::pair<std::string, std::string>, DbError> {
        auto ulid = row.text(0);
        if (!ulid) return std::unexpected(ulid.error());
        auto body = row.text(1);
        if (!body) return std::unexpected(body.error());
        return std::pair{std::move(*ulid), std::move(*body)};
      });
  if (!bodies) {
    warn(bodies.error());
    return false;
  }
  for (auto& [ulid, body] : *bodies) {
    if (ulid == old_ulid) ulid = std::string(new_ulid);
  }
  if (auto done = run_rekey(db, old_ulid, new_ulid); !done) {
    warn(done.error());
    return false;
  }
  for (const auto& [ulid, body] : *bodies) (void)db_index::update_fts_body(db, ulid, body);
  util_io::log_record({util_io::LogLevel::info, std::string(kRebuildLogTarget),
                       "align_index_with_layout: index identity realigned",
                       {{"path", std::string(path)},
                        {"old", std::string(old_ulid)},
                        {"new", std::string(new_ulid)}}});
  return true;
}

}  // namespace velmora::project_manager::detail
