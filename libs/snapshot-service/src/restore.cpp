/*
 * Puts a snapshot's text back into its document, after keeping the document's present text as a
 * pre_rollback snapshot. Entry, owner and snapshot file are checked before anything is written, so
 * an unknown id or a wrong document changes nothing. The hash of the text just kept then goes
 * along with the write. take_snapshot() takes the manifest lock itself, so a caller must not hold
 * it.
 */
#include "velmora/snapshot-service/restore.hpp"

#include <fmt/format.h>

#include <system_error>

#include "velmora/document-io/document.hpp"
#include "velmora/snapshot-service/manifest.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::snapshot_service {

namespace fs = std::filesystem;
namespace dio = document_io;

// Tells a snapshot of a whole document, which opens with a front matter line of exactly three
// dashes, from one holding only the body. "---\n" and "---\r\n" count, with or without a byte
// order mark in front; "----\n" and "--- a" do not.
bool is_whole_document(std::string_view text) {
  text = util_io::without_byte_order_mark(text);
  return text.starts_with("---\n") || text.starts_with("---\r\n");
}

std::expected<RestoreOutcome, SnapshotError> restore_snapshot_document(const fs::path& root, std::string_view id,
                                                                       std::string_view node_ulid,
                                                                       const fs::path& document_path) {
  const std::vector<SnapshotEntry> entries = load_snapshot_manifest(snapshots_dir(root));
  const SnapshotEntry* found = find_snapshot_entry(entries, id);
  if (!found) return std::unexpected(SnapshotError::not_found(std::string(id)));
  const SnapshotEntry entry = *found;
  // The id alone would find the snapshot of any document; this check stops one document's text
  // from landing in another's file.
  if (entry.node_ulid != node_ulid) {
    return std::unexpected(SnapshotError::io(fmt::format(
        "snapshot {} was taken of document {}, not of {}; it cannot be restored into another document", entry.id,
        entry.node_ulid, node_ulid)));
  }
  auto path = snapshot_file_path(root, entry);
  if (!path) return std::unexpected(std::move(path.error()));
  auto text = util_io::read_file_bytes(*path);
  if (!text) return std::unexpected(SnapshotError::io(text.error().message()));
  const bool whole = is_whole_document(*text);

  std::error_code ec;
  // A document that is gone can still be restored: there is nothing to keep, so no pre_rollback
  // snapshot is taken and `current` stays unset.
  const bool exists = fs::exists(fs::status(document_path, ec));
  std::optional<std::string> current;
  // The write replaces only the text just kept: a version written meanwhile by another program
  // (kept nowhere) makes it a conflict.
  std::string kept_hash;
  if (exists) {
    auto bytes = util_io::read_file_bytes(document_path);
    if (!bytes) return std::unexpected(SnapshotError::io(bytes.error().message()));
    // The bytes are kept as they stand, front matter included, so this snapshot can itself be
    // restored as a whole document.
    auto kept = take_snapshot(root, std::string(node_ulid), *bytes, SnapshotKind::pre_rollback,
                              fmt::format("Before rollback to {}", entry.taken_at));
    // Without a kept copy the restore stops here, before the document is touched.
    if (!kept) return std::unexpected(SnapshotError::pre_rollback(kept.error()));
    kept_hash = kept->content_hash;
    current = std::move(*bytes);
  }

  std::expected<std::string, dio::DocumentError> written;
  if (whole) {
    // A snapshot that does not parse ends the restore with the document unchanged, though the
    // pre_rollback snapshot taken above remains.
    auto parsed = dio::parse_document_text(*text, *path);
    if (!parsed) return std::unexpected(SnapshotError::io(parsed.error().message()));
    written = dio::write_document(document_path, parsed->meta, parsed->body, kept_hash);
  } else {
    // A body-only snapshot has no front matter of its own, so the present document's is carried
    // over and only the body changes.
    dio::DocumentMeta meta;
    if (current) {
      if (auto parsed = dio::parse_document_text(*current, document_path)) meta = std::move(parsed->meta);
    }
    // Without a readable document the front matter starts empty, but the file still belongs
    // to its node.
    if (meta.id.empty()) meta.id = std::string(node_ulid);
    written = dio::write_document(document_path, meta, *text, kept_hash);
  }
  if (!written) return std::unexpected(SnapshotError::io(written.error().message()));

  // Logged before the return because the hash is moved out of `written` there.
  util_io::log_record({util_io::LogLevel::info,
                       std::string(kLogTarget),
                       "snapshot restored",
                       {{"snapshot_id", entry.id},
                        {"node", std::string(node_ulid)},
                        {"hash", *written},
                        {"legacy_body_only", whole ? "false" : "true"}}});
  return RestoreOutcome{std::move(*written), !whole};
}

}  // namespace velmora::snapshot_service
