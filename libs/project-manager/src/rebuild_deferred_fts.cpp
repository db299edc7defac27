#include <cstdint>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "rebuild_internal.hpp"

namespace velmora::project_manager::detail {
namespace {

using db_index::DbError;
using db_index::IndexDb;
using db_index::Row;

constexpr std::string_view kFullTextTriggers[] = {"node_fts_insert", "node_fts_update", "node_fts_delete"};

// Whether the single-value query `sql` answers a non-zero integer.
std::expected<bool, DbError> answers_true(IndexDb& db, std::string_view sql) {
  bool answer = false;
  auto done = db.for_each_row(sql, {}, [&](const Row& row) -> std::expected<void, DbError> {
    auto value = row.integer(0);
    if (!value) return std::unexpected(std::move(value.error()));
    answer = *value != 0;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return answer;
}

struct SchemaEntry {
  std::string type;  // "trigger" or "index"
  std::string name;
  std::string sql;
};

// The node table's triggers and its own indexes (not those of its keys, which have no text).
std::expected<std::vector<SchemaEntry>, DbError> node_schema_entries(IndexDb& db) {
  return db_index::query_rows(
      db,
      "SELECT type, name, sql FROM sqlite_schema WHERE tbl_name = 'node' AND type IN ('trigger', 'index') "
      "AND sql IS NOT NULL ORDER BY rowid",
      {}, [](const Row& row) -> std::expected<SchemaEntry, DbError> {
        auto type = row.text(0);
        if (!type) return std::unexpected(std::move(type.error()));
        auto name = row.text(1);
        if (!name) return std::unexpected(std::move(name.error()));
        auto sql = row.text(2);
        if (!sql) return std::unexpected(std::move(sql.error()));
        return SchemaEntry{std::move(*type), std::move(*name), std::move(*sql)};
      });
}

bool only_full_text_triggers(const std::vector<SchemaEntry>& entries) {
  std::unordered_set<std::string_view> names;
  std::size_t triggers = 0;
  for (const SchemaEntry& entry : entries) {
    if (entry.type != "trigger") continue;
    ++triggers;
    names.insert(entry.name);
  }
  if (names.size() != triggers || triggers != std::size(kFullTextTriggers)) return false;
  for (const std::string_view name : kFullTextTriggers) {
    if (!names.contains(name)) return false;
  }
  return true;
}

// Names from the schema table, quoted for a statement.
std::string sql_name(std::string_view name) {
  std::string out = "\"";
  for (const char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

struct FullTextRow {
  std::string ulid;
  std::string title;
  std::optional<std::string> synopsis;
  std::string_view body;
};

// Every node row's full-text row as the insert trigger made it: the content table and the node
// table both give a new row the highest row id plus one, and the triggers insert and delete
// their rows together, so each full-text row has its node row's row id.
std::expected<std::map<std::int64_t, FullTextRow>, DbError> rows_as_the_triggers_left_them(IndexDb& db) {
  std::map<std::int64_t, FullTextRow> rows;
  auto done = db.for_each_row(
      "SELECT rowid, ulid, title, synopsis FROM node ORDER BY rowid", {},
      [&](const Row& row) -> std::expected<void, DbError> {
        auto id = row.integer(0);
        if (!id) return std::unexpected(std::move(id.error()));
        auto ulid = row.text(1);
        if (!ulid) return std::unexpected(std::move(ulid.error()));
        auto title = row.text(2);
        if (!title) return std::unexpected(std::move(title.error()));
        auto synopsis = row.optional_text(3);
        if (!synopsis) return std::unexpected(std::move(synopsis.error()));
        rows.emplace(*id, FullTextRow{std::move(*ulid), std::move(*title), std::move(*synopsis), {}});
        return {};
      });
  if (!done) return std::unexpected(std::move(done.error()));
  return rows;
}

// update_fts_bodies over `rows`: for distinct ulids every old row goes, and the new rows take
// the ids from one past the highest left once the first body with a node row had its old row
// deleted; a ulid named twice has each body replace its row in turn at the highest id plus one.
void apply_bodies(std::map<std::int64_t, FullTextRow>& rows, const std::vector<PendingBodies::Entry>& bodies) {
  std::unordered_map<std::string, std::int64_t> by_ulid;
  std::unordered_map<std::string, FullTextRow> nodes;  // the node table's fields, by ulid
  for (const auto& [id, row] : rows) {
    by_ulid.emplace(row.ulid, id);
    nodes.emplace(row.ulid, row);
  }
  const auto highest = [&] { return rows.empty() ? std::int64_t{0} : rows.rbegin()->first; };
  const auto remove = [&](const std::string& ulid) {
    if (auto it = by_ulid.find(ulid); it != by_ulid.end()) {
      rows.erase(it->second);
      by_ulid.erase(it);
    }
  };
  const auto insert = [&](std::int64_t id, const FullTextRow& fields, std::string_view body) {
    FullTextRow row = fields;
    row.body = body;
    by_ulid[row.ulid] = id;
    rows.emplace(id, std::move(row));
  };
  std::unordered_set<std::string_view> seen;
  bool distinct = true;
  for (const auto& entry : bodies) distinct = distinct && seen.insert(entry.ulid).second;
  if (!distinct) {
    for (const auto& entry : bodies) {
      remove(entry.ulid);
      if (auto node = nodes.find(entry.ulid); node != nodes.end()) insert(highest() + 1, node->second, entry.body);
    }
    return;
  }
  std::optional<std::int64_t> next_id;
  for (const auto& entry : bodies) {
    remove(entry.ulid);
    if (!next_id && nodes.contains(entry.ulid)) next_id = highest() + 1;
  }
  for (const auto& entry : bodies) {
    if (auto node = nodes.find(entry.ulid); node != nodes.end()) insert((*next_id)++, node->second, entry.body);
  }
}

}  // namespace

std::expected<std::optional<DeferredFullText>, DbError> DeferredFullText::begin(IndexDb& db) {
  if (!db.in_transaction()) return std::nullopt;
  auto held = answers_true(db, "SELECT EXISTS (SELECT 1 FROM node) OR EXISTS (SELECT 1 FROM doc_fts_content)");
  if (!held || *held) return std::nullopt;
  auto entries = node_schema_entries(db);
  if (!entries || !only_full_text_triggers(*entries)) return std::nullopt;
  // The node table's own indexes go too: made again over the finished rows they cost a fraction
  // of their upkeep row by row, and the lookups of the run go through the keys' indexes.
  DeferredFullText deferred;
  for (SchemaEntry& entry : *entries) {
    const std::string drop = (entry.type == "trigger" ? "DROP TRIGGER " : "DROP INDEX ") + sql_name(entry.name);
    if (auto dropped = db.execute_batch(drop); !dropped) return std::unexpected(std::move(dropped.error()));
    deferred.schema_.push_back(std::move(entry.sql));
  }
  return deferred;
}

bool DeferredFullText::finish(IndexDb& db, const PendingBodies& bodies) {
  if (!db.in_transaction()) return false;
  // Nothing but this pass may have written a full-text row, or the ids above would not hold.
  auto written = answers_true(db, "SELECT EXISTS (SELECT 1 FROM doc_fts_content)");
  if (!written || *written) return false;
  auto rows = rows_as_the_triggers_left_them(db);
  if (!rows) return false;
  apply_bodies(*rows, bodies.entries());
  // In ascending row ids, one row per statement: no statement journal, so the engine keeps every
  // term pending until the commit instead of writing a segment per row.
  for (const auto& [id, row] : *rows) {
    if (!db.execute("INSERT INTO doc_fts(rowid, ulid, title, synopsis, body) VALUES (?1, ?2, ?3, ?4, ?5)",
                    {id, row.ulid, row.title, row.synopsis, row.body})) {
      return false;
    }
  }
  for (const std::string& sql : schema_) {
    if (!db.execute_batch(sql)) return false;
  }
  return true;
}

}  // namespace velmora::project_manager::detail
