// The manifests of `.velmora/snapshots/`: this installation's `manifest-<id>.json`, the legacy
// `manifest.json`, and the manifests other installations write (read, merged, never written).
// Nothing is kept in memory: every operation reads the files. One process-wide lock serialises
// every read-modify-write of them; readers do not take it. Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/snapshot-service/snapshot_entry.hpp"

namespace velmora::snapshot_service {

inline constexpr std::string_view kLegacyManifestName = "manifest.json";

// "manifest-<installation id>.json"
std::string own_manifest_name(std::string_view installation_id);

// The manifest file's text: {"entries": [...]}, two-space indent, no final newline.
std::string serialize_manifest(const std::vector<SnapshotEntry>& entries);
// The entries, or the reader's fault text (missing keys, an unknown kind, a repeated key,
// trailing characters and so on make the whole file unreadable).
std::expected<std::vector<SnapshotEntry>, std::string> parse_manifest(std::string_view text);

// Every entry of every manifest in `folder`, merged by id (a file read later wins; the legacy
// manifest first, then the others in name order), in id byte order. Unreadable files and a
// missing folder contribute nothing.
std::vector<SnapshotEntry> load_snapshot_manifest(const std::filesystem::path& folder);

// Writes the complete list back: own entries to this installation's manifest (even when there
// are none), legacy ones to manifest.json; other installations' entries are not written. An own
// or legacy manifest that cannot be read is moved aside first
// ("<name>.corrupt-<YYYY-MM-DDTHH-MM-SS>", with a warning), so its entries are not lost.
// Callers hold the manifest lock from their load to here.
std::expected<void, ManifestError> save_snapshot_manifest(const std::vector<SnapshotEntry>& entries,
                                                          const std::filesystem::path& folder);

// The entries of one document, newest first: `taken_at` descending, then the ULID part
// descending; stable otherwise.
std::vector<const SnapshotEntry*> entries_for_node(const std::vector<SnapshotEntry>& entries,
                                                   std::string_view node_ulid);
const SnapshotEntry* find_snapshot_entry(const std::vector<SnapshotEntry>& entries, std::string_view id);
void remove_snapshot_entry(std::vector<SnapshotEntry>& entries, std::string_view id);

// The manifest lock. It guards no data, so a holder that threw leaves nothing to poison.
std::unique_lock<std::mutex> lock_snapshot_manifest();

}  // namespace velmora::snapshot_service
