// The index row of a node follows its new path and parent, and the rows below a renamed or moved
// folder its new path; never fails the operation that moved it.
#include "binder_steps.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace {

// The folder row at the folder part of `rel_path`: the binder parent of a node placed there (a
// top-level node, and a trashed one, has none).
std::optional<std::string> parent_at(db_index::IndexDb& db, std::string_view rel_path) {
  const auto slash = rel_path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view folder = rel_path.substr(0, slash);
  if (folder == binder_model::trash_folder_name) return std::nullopt;
  auto row = db_index::node_by_path(db, folder);
  if (!row || !*row || (*row)->kind != "folder") return std::nullopt;
  return (*row)->ulid;
}

// Byte test on purpose: the folder "StoryBible" itself stays "manuscript" in its row.
std::string scope_at(std::string_view rel_path) {
  return rel_path.size() > 10 && rel_path.starts_with("StoryBible/") ? "bible" : "manuscript";
}

bool in_trash(std::string_view rel_path) {
  constexpr std::string_view trash = binder_model::trash_folder_name;
  return rel_path.starts_with(trash) && rel_path.substr(trash.size()).starts_with('/');
}

// A folder's files moved with it, so the rows below it take its new path in place of the old
// one; their parents and everything else stay. One transaction when the index allows it.
void repath_rows_below(db_index::IndexDb& db, const std::string& old_path, const std::string& new_path) {
  // Every path that begins with old_path + "/": '0' is the byte after '/'.
  const std::string first = old_path + "/";
  const std::string past = old_path + "0";
  const db_index::SqlValue range[] = {first, past};
  auto rows = db_index::node_records(db, "FROM node WHERE disk_path >= ?1 AND disk_path < ?2", range);
  if (!rows) {
    util_io::log_warn(kBinderCommandsLogTarget, "index sync of the rows below {} skipped: {}", new_path,
                      rows.error().message());
    return;
  }
  if (rows->empty()) return;
  // IMMEDIATE: each upsert reads before it writes, and a deferred transaction that has read is
  // refused the write lock at once, without the busy time-out, while another connection holds it.
  const bool own_transaction = !db.in_transaction() && db.execute_batch("BEGIN IMMEDIATE").has_value();
  for (db_index::NodeRecord& below : *rows) {
    below.disk_path = new_path + below.disk_path.substr(old_path.size());
    below.scope = scope_at(below.disk_path);
    if (auto done = db_index::upsert_node_in_transaction(db, below); !done) {
      util_io::log_warn(kBinderCommandsLogTarget, "index sync of {} failed: {}", below.disk_path,
                        done.error().message());
    }
  }
  if (own_transaction && !db.execute_batch("COMMIT")) (void)db.execute_batch("ROLLBACK");
}

}  // namespace

void sync_node_index_row(SearchState& search, const std::string& ulid, const std::string& new_rel_path,
                         const std::optional<std::string>& new_title) {
  binder_steps::with_index(search, [&](db_index::IndexDb& db) {
    auto row = db_index::node_by_ulid(db, ulid);
    if (!row) {
      util_io::log_warn(kBinderCommandsLogTarget, "index sync skipped: node {} not found in index (new_path={})",
                        ulid, new_rel_path);
      return;
    }
    const std::string old_path = row->disk_path;
    row->disk_path = new_rel_path;
    row->parent_ulid = parent_at(db, new_rel_path);
    if (new_title) row->title = *new_title;
    row->scope = scope_at(new_rel_path);
    (void)db_index::upsert_node(db, *row);
    util_io::log_info(kBinderCommandsLogTarget, "index synced: {} disk_path={} scope={}", ulid, new_rel_path,
                      row->scope);
    // Not into or out of the trash: the rows below a trashed folder keep the paths they had, as
    // the open takes every row under Trash/ for an item of the trash of its own.
    if (row->kind == "folder" && old_path != new_rel_path && !in_trash(old_path) && !in_trash(new_rel_path)) {
      repath_rows_below(db, old_path, new_rel_path);
    }
  });
}

std::vector<std::pair<std::string, std::optional<std::string>>> collect_live_subtree(
    const binder_model::BinderTree& tree, const std::string& ulid) {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  const binder_model::BinderNode* start = binder_model::find_node(tree, ulid);
  if (start == nullptr || start->trashed) return out;
  // Explicit stack: pre-order, each child's subtree before the next sibling. A child is paired
  // with the node whose list holds it (its parent link in a consistent tree), so that every
  // pair's parent is an earlier pair.
  std::vector<std::pair<std::string, std::optional<std::string>>> stack{{start->ulid, start->parent_ulid}};
  while (!stack.empty()) {
    auto pair = std::move(stack.back());
    stack.pop_back();
    const std::vector<binder_model::BinderNode> children = binder_model::visible_children(tree, pair.first);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(it->ulid, pair.first);
    out.push_back(std::move(pair));
  }
  return out;
}

}  // namespace velmora::command_api
