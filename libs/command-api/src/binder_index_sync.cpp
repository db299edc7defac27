// The index row of a node follows its new path and parent; never fails the operation that moved
// it.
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
    row->disk_path = new_rel_path;
    row->parent_ulid = parent_at(db, new_rel_path);
    if (new_title) row->title = *new_title;
    // Byte test on purpose: the folder "StoryBible" itself stays "manuscript" in its row.
    row->scope = new_rel_path.size() > 10 && new_rel_path.starts_with("StoryBible/") ? "bible" : "manuscript";
    (void)db_index::upsert_node(db, *row);
    util_io::log_info(kBinderCommandsLogTarget, "index synced: {} disk_path={} scope={}", ulid, new_rel_path,
                      row->scope);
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
