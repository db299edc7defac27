/*
 * Lists the binder's nodes in flattened tree order, either from the tree alone or joined with the
 * metadata in the search index. The tree decides which nodes appear and the index only adds to
 * them, so a node without a row is still listed. Both locks stay held while the joined list is
 * built, the tree's first and then the index's.
 */
#include "velmora/command-api/binder_listing.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "binder_steps.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/db-index/node_rows.hpp"

namespace velmora::command_api {

namespace bm = binder_model;

std::expected<std::vector<BinderNodeDto>, CommandError> list_binder_nodes(BinderState& binder) {
  auto locked = binder_steps::lock_tree(binder);
  if (!locked) return std::unexpected(locked.error());
  // A reference into the locked state, so it is valid only while the lock object lives.
  const bm::BinderTree& tree = locked->tree();
  std::vector<BinderNodeDto> out;
  for (const bm::BinderNode& node : bm::flatten_tree(tree)) out.push_back(node_to_dto(tree, node));
  return out;
}

std::expected<std::vector<BinderNodeMetaDto>, CommandError> list_binder_nodes_meta(BinderState& binder,
                                                                                   SearchState& search) {
  auto locked = binder_steps::lock_tree(binder);
  if (!locked) return std::unexpected(locked.error());
  const bm::BinderTree& tree = locked->tree();
  const std::vector<bm::BinderNode> nodes = bm::flatten_tree(tree);

  auto index_lock = lock_index(search);
  // A failed lock is an error, unlike an index that is not open, which only leaves the metadata
  // out.
  if (!index_lock) return std::unexpected(index_lock.error());
  std::optional<db_index::IndexDb>& index = **index_lock;

  // The index's rows read in one query, not one per node: a 2,000-document binder lists in a
  // fraction of the time. Unreadable rows leave the metadata empty, as a missing index does.
  std::vector<db_index::NodeRecord> rows;
  if (index) {
    if (auto all = db_index::all_nodes(*index)) rows = std::move(*all);
  }
  // The keys are views into the rows' own strings. The rows must not be resized, nor their ulid
  // fields moved from, while this map is in use.
  std::unordered_map<std::string_view, db_index::NodeRecord*> by_ulid;
  by_ulid.reserve(rows.size());
  for (db_index::NodeRecord& row : rows) by_ulid.emplace(row.ulid, &row);

  std::vector<BinderNodeMetaDto> out;
  out.reserve(nodes.size());
  for (const bm::BinderNode& node : nodes) {
    BinderNodeDto dto = node_to_dto(tree, node);
    BinderNodeMetaDto meta;
    meta.ulid = std::move(dto.ulid);
    meta.kind = std::move(dto.kind);
    meta.title = std::move(dto.title);
    meta.parent_ulid = std::move(dto.parent_ulid);
    meta.order = dto.order;
    meta.trashed = dto.trashed;
    meta.disk_path = std::move(dto.disk_path);
    meta.scope = std::move(dto.scope);
    // Looked up through meta, because the ulid was already moved out of dto.
    if (auto found = by_ulid.find(meta.ulid); found != by_ulid.end()) {
      db_index::NodeRecord& row = *found->second;
      meta.synopsis = std::move(row.synopsis);
      meta.label = std::move(row.label);
      meta.status = std::move(row.status);
      // The index holds a signed 64-bit count and the result an unsigned 32-bit one. Clamping
      // turns -5 into 0 and 5000000000 into 4294967295, where a bare cast would wrap.
      meta.word_count = static_cast<std::uint32_t>(
          std::clamp<std::int64_t>(row.word_count, 0, std::numeric_limits<std::uint32_t>::max()));
    }
    out.push_back(std::move(meta));
  }
  return out;
}

}  // namespace velmora::command_api
