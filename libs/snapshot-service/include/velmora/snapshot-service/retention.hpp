// Pruning one document's snapshots after an automatic snapshot: automatic ones beyond the 48
// newest, pre_rollback ones older than 30 days. Manual snapshots, the document's newest
// snapshot, other installations' snapshots, entries naming unsafe files and automatic snapshots
// stamped after the present (a clock set back) are never pruned.
// Thread-safe: the run holds the manifest lock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "velmora/snapshot-service/snapshot_entry.hpp"

namespace velmora::snapshot_service {

inline constexpr std::size_t kAutoSnapshotsKept = 48;
inline constexpr std::uint64_t kPreRollbackMaxAgeSeconds = 2'592'000;

// The number of snapshots pruned. `now_unix_seconds` is the wall clock (injectable for tests).
std::expected<std::size_t, SnapshotError> apply_snapshot_retention(const std::filesystem::path& root,
                                                                   std::string_view node_ulid);
std::expected<std::size_t, SnapshotError> apply_snapshot_retention(const std::filesystem::path& root,
                                                                   std::string_view node_ulid,
                                                                   std::int64_t now_unix_seconds);

}  // namespace velmora::snapshot_service
