/*
 * Creates, reads, lists and deletes snapshots, keeping the text files and the manifest entries in
 * step. Taking one writes the file before the entry, and deleting removes the file before the
 * entry, so a deletion cut short can be repeated. Both changes reload the manifest under the lock;
 * reading and listing work on a copy loaded without it. An entry's path is checked by
 * snapshot_file_path() before its file is read or removed.
 */
#include "velmora/snapshot-service/snapshot.hpp"

#include <fmt/format.h>

#include <system_error>

#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/snapshot-service/manifest.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/timestamp.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::snapshot_service {

namespace fs = std::filesystem;

fs::path snapshots_dir(const fs::path& root) { return project_manager::snapshots_dir(root); }

std::expected<fs::path, SnapshotError> snapshot_file_path(const fs::path& root, const SnapshotEntry& entry) {
  // The check has to precede the join: "../a.md" would climb out of the folder, and an absolute
  // path would replace the folder altogether.
  if (!is_plain_file_name(entry.file_path)) {
    std::string detail = fmt::format("snapshot {} names a file outside the snapshots folder: {}", entry.id,
                                     util_io::json::debug_quoted(entry.file_path));
    // The text is passed as an argument because it holds parts of a manifest entry, and braces in
    // them would be taken for format fields.
    util_io::log_warn(kLogTarget, "{}", detail);
    return std::unexpected(SnapshotError::io(std::move(detail)));
  }
  return snapshots_dir(root) / entry.file_path;
}

std::expected<SnapshotEntry, SnapshotError> take_snapshot(const fs::path& root, const std::string& node_ulid,
                                                          std::string_view text, SnapshotKind kind,
                                                          const std::optional<std::string>& label) {
  const fs::path folder = snapshots_dir(root);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(SnapshotError::io(ec.message()));

  SnapshotEntry entry;
  // Eight characters, a dash and the 26 of a ULID make the 35 bytes that is_current_form_id()
  // looks for; the first eight later decide which installation's manifest holds the entry.
  entry.id = document_revision::installer_id() + "-" + util_io::new_ulid();
  entry.node_ulid = node_ulid;
  // Read once, so the stamp in the file name and the one in the entry agree.
  entry.taken_at = util_io::now_timestamp();
  entry.kind = kind;
  entry.label = label;
  // Hash and word count are taken over the same bytes that go to the file.
  // restore_snapshot_document() uses this hash to recognise the document text it kept, so the text
  // must not be altered before hashing.
  entry.content_hash = util_io::content_hash(text);
  entry.word_count = util_io::count_words(text);
  entry.file_path = snapshot_file_name(entry.taken_at, entry.id);
  // Done before taking the lock: the new ULID in the name keeps writers apart, and a slow write
  // does not hold up other manifest changes.
  if (auto written = util_io::write_atomic(folder / entry.file_path, text); !written) {
    return std::unexpected(SnapshotError::io(written.error().message()));
  }

  auto lock = lock_snapshot_manifest();
  // Loaded under the lock, not earlier, or an entry appended meanwhile by another thread would be
  // dropped by the save.
  std::vector<SnapshotEntry> entries = load_snapshot_manifest(folder);
  entries.push_back(entry);
  if (auto saved = save_snapshot_manifest(entries, folder); !saved) {
    return std::unexpected(SnapshotError::manifest(saved.error()));
  }
  util_io::log_record({util_io::LogLevel::info,
                       std::string(kLogTarget),
                       "snapshot created",
                       {{"id", entry.id},
                        {"node", entry.node_ulid},
                        {"kind", std::string(kind_log_name(kind))},
                        {"labeled", label ? "true" : "false"},
                        {"words", std::to_string(entry.word_count)}}});
  return entry;
}

// No lock is needed because manifests are replaced by atomic writes, so a reader meets the old or
// the new one. A snapshot deleted between the manifest load and the file read gives Io, not
// NotFound.
std::expected<std::string, SnapshotError> read_snapshot(const fs::path& root, std::string_view id) {
  const std::vector<SnapshotEntry> entries = load_snapshot_manifest(snapshots_dir(root));
  const SnapshotEntry* entry = find_snapshot_entry(entries, id);
  if (!entry) return std::unexpected(SnapshotError::not_found(std::string(id)));
  auto path = snapshot_file_path(root, *entry);
  if (!path) return std::unexpected(std::move(path.error()));
  auto bytes = util_io::read_file_bytes(*path);
  if (!bytes) return std::unexpected(SnapshotError::io(bytes.error().message()));
  // The error carries the system's own text for an illegal byte sequence, so it reads like other
  // Io errors.
  if (!util_io::is_valid_utf8(*bytes)) {
    return std::unexpected(SnapshotError::io(std::make_error_code(std::errc::illegal_byte_sequence).message()));
  }
  return std::move(*bytes);
}

std::vector<SnapshotEntry> list_node_snapshots(const fs::path& root, std::string_view node_ulid) {
  const std::vector<SnapshotEntry> entries = load_snapshot_manifest(snapshots_dir(root));
  std::vector<SnapshotEntry> out;
  // Copied out, since the pointers lead into `entries`, which ends with this function.
  for (const SnapshotEntry* e : entries_for_node(entries, node_ulid)) out.push_back(*e);
  return out;
}

std::expected<void, SnapshotError> delete_snapshot(const fs::path& root, std::string_view id) {
  const fs::path folder = snapshots_dir(root);
  auto lock = lock_snapshot_manifest();
  std::vector<SnapshotEntry> entries = load_snapshot_manifest(folder);
  const SnapshotEntry* entry = find_snapshot_entry(entries, id);
  if (!entry) return std::unexpected(SnapshotError::not_found(std::string(id)));
  const std::string own_id = document_revision::installer_id();
  // Refused before the file is touched: save_snapshot_manifest() never writes foreign entries, so
  // only the file would go and the entry would return at the next load.
  if (is_foreign_id(entry->id, own_id)) {
    return std::unexpected(SnapshotError::io(
        fmt::format("snapshot {} was taken by another installation ({}) and can only be deleted there", entry->id,
                    std::string_view(entry->id).substr(0, 8))));
  }
  auto path = snapshot_file_path(root, *entry);
  if (!path) return std::unexpected(std::move(path.error()));
  std::error_code ec;
  // If the save below fails, the entry is still listed without its file; deleting again gets past
  // this line and can finish the job.
  fs::remove(*path, ec);  // a file already gone is no error
  if (ec) return std::unexpected(SnapshotError::io(ec.message()));
  // `entry` is invalid from here on, as the element it points to is erased.
  remove_snapshot_entry(entries, id);
  if (auto saved = save_snapshot_manifest(entries, folder); !saved) {
    return std::unexpected(SnapshotError::manifest(saved.error()));
  }
  return {};
}

}  // namespace velmora::snapshot_service
