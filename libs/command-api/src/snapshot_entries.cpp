#include <algorithm>

#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

std::vector<SnapshotEntry> entries_for_node(const std::vector<SnapshotEntry>& entries,
                                            std::string_view node_ulid) {
  std::vector<SnapshotEntry> out;
  for (const auto& entry : entries) {
    if (entry.node_ulid == node_ulid) out.push_back(entry);
  }
  // Timestamp texts sort as their instants; ids (ULIDs) break ties in creation order.
  std::stable_sort(out.begin(), out.end(), [](const SnapshotEntry& a, const SnapshotEntry& b) {
    if (a.created_at != b.created_at) return a.created_at > b.created_at;
    return a.id > b.id;
  });
  return out;
}

}  // namespace velmora::command_api
