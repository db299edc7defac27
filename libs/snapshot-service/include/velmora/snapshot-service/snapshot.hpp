// Taking, reading, listing and deleting the snapshots of a project's documents. Each snapshot
// is one file in `.velmora/snapshots/` holding the document's whole text, plus its manifest
// entry; a snapshot exists once its entry is in a manifest. Thread-safe: manifest changes take
// the manifest lock, reads take none.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/snapshot-service/snapshot_entry.hpp"

namespace velmora::snapshot_service {

// <root>/.velmora/snapshots (nothing is created).
std::filesystem::path snapshots_dir(const std::filesystem::path& root);

// The entry's file, or Io naming the entry when its file_path is not a plain file name (the
// refusal is logged as a warning).
std::expected<std::filesystem::path, SnapshotError> snapshot_file_path(const std::filesystem::path& root,
                                                                       const SnapshotEntry& entry);

// Writes the text to a new snapshot file, then appends its entry under the manifest lock.
std::expected<SnapshotEntry, SnapshotError> take_snapshot(const std::filesystem::path& root,
                                                          const std::string& node_ulid, std::string_view text,
                                                          SnapshotKind kind, const std::optional<std::string>& label);

// The snapshot file's text: NotFound for an unknown id, Io when the file cannot be read or is
// not UTF-8.
std::expected<std::string, SnapshotError> read_snapshot(const std::filesystem::path& root, std::string_view id);

// The document's entries, newest first.
std::vector<SnapshotEntry> list_node_snapshots(const std::filesystem::path& root, std::string_view node_ulid);

// Removes the snapshot's file (already missing is no error) and its entry, under the manifest
// lock. Another installation's snapshot is refused (its manifest is written only there, so the
// entry would come back without its file).
std::expected<void, SnapshotError> delete_snapshot(const std::filesystem::path& root, std::string_view id);

}  // namespace velmora::snapshot_service
