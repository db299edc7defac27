/*
 * Supplies one shared steady clock for code that measures elapsed time, and picks the snapshot
 * entries of a single node, newest first.
 */
#include "velmora/command-api/services.hpp"

#include <algorithm>

namespace velmora::command_api {

namespace {

class SteadyClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

std::shared_ptr<const MonotonicClock> steady_monotonic_clock() {
  // Built on the first call and then shared by later callers; the language runs this
  // initialisation once even when several threads arrive together.
  static const auto clock = std::make_shared<const SteadyClock>();
  return clock;
}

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
