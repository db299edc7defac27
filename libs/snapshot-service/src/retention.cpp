/*
 * Prunes one document's old snapshots: automatic ones beyond the newest kAutoSnapshotsKept, and
 * pre_rollback ones older than kPreRollbackMaxAgeSeconds. Manual snapshots are never marked. The
 * manifest lock is held from load to save, while ids are marked first, then their files removed,
 * then the manifest saved once.
 */
#include "velmora/snapshot-service/retention.hpp"

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/snapshot-service/manifest.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/timestamp.hpp"

namespace velmora::snapshot_service {

namespace fs = std::filesystem;

// The clock is read only here; the other overload works from the time it is given, so its outcome
// can be reproduced.
std::expected<std::size_t, SnapshotError> apply_snapshot_retention(const fs::path& root, std::string_view node_ulid) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return apply_snapshot_retention(root, node_ulid, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

std::expected<std::size_t, SnapshotError> apply_snapshot_retention(const fs::path& root, std::string_view node_ulid,
                                                                   std::int64_t now_unix_seconds) {
  const fs::path folder = snapshots_dir(root);
  // Taken before loading, so that no entry added by another thread is lost in the save below. The
  // caller must not hold it already.
  auto lock = lock_snapshot_manifest();
  std::vector<SnapshotEntry> entries = load_snapshot_manifest(folder);
  const std::vector<const SnapshotEntry*> mine = entries_for_node(entries, node_ulid);
  if (mine.empty()) return std::size_t{0};

  // The list is sorted newest first, so this is the document's latest snapshot; it stays whatever
  // its kind or age.
  const std::string exempt = mine.front()->id;
  const std::string own_id = document_revision::installer_id();
  // Another installation's files are its own to prune; an entry naming an unsafe file is never
  // touched.
  const auto prunable = [&](const SnapshotEntry& e) {
    if (e.id == exempt || is_foreign_id(e.id, own_id)) return false;
    if (!is_plain_file_name(e.file_path)) {
      util_io::log_warn(kLogTarget, "snapshot {} not pruned: it names a file outside the snapshots folder: {}", e.id,
                        util_io::json::debug_quoted(e.file_path));
      return false;
    }
    return true;
  };
  // Ids, not pointers: removing entries further down shifts `entries` and would leave the pointers
  // in `mine` astray.
  std::vector<std::string> marked;
  std::size_t automatic = 0;
  // A snapshot stamped after the clock's present (the clock was set back since, or was ahead
  // then) cannot be placed among the newest: counted, it would push out the ones taken now.
  // It is neither counted nor pruned.
  const std::string now_stamp =
      util_io::format_timestamp(now_unix_seconds > 0 ? static_cast<std::uint64_t>(now_unix_seconds) : 0);
  for (const SnapshotEntry* e : mine) {
    if (e->kind != SnapshotKind::automatic || e->taken_at > now_stamp) continue;
    // The counter goes up for each automatic snapshot reached, prunable or not. With a limit of 3,
    // those counted 0, 1 and 2 stay and the next ones are marked. As prunable() is asked last, its
    // warning appears only for snapshots past the limit.
    if (automatic++ >= kAutoSnapshotsKept && prunable(*e)) marked.push_back(e->id);
  }
  const std::int64_t cut = now_unix_seconds - static_cast<std::int64_t>(kPreRollbackMaxAgeSeconds);
  // A negative time would turn into a huge unsigned one and make everything look old, so it is
  // held at 0: a clock of 40 with an age limit of 100 gives -60, then 0. A snapshot stamped
  // exactly at the cutoff stays.
  const std::string cutoff = util_io::format_timestamp(cut > 0 ? static_cast<std::uint64_t>(cut) : 0);
  for (const SnapshotEntry* e : mine) {
    if (e->kind == SnapshotKind::pre_rollback && e->taken_at < cutoff && prunable(*e)) marked.push_back(e->id);
  }
  if (marked.empty()) return std::size_t{0};

  // Files go before entries. If a removal fails, the manifest on disk still lists everything
  // marked, and a later run passes over the files already gone.
  for (const std::string& id : marked) {
    if (const SnapshotEntry* e = find_snapshot_entry(entries, id)) {
      std::error_code ec;
      fs::remove(folder / e->file_path, ec);  // a file already gone is no error
      if (ec) return std::unexpected(SnapshotError::io(ec.message()));
    }
    remove_snapshot_entry(entries, id);
  }
  if (auto saved = save_snapshot_manifest(entries, folder); !saved) {
    return std::unexpected(SnapshotError::manifest(saved.error()));
  }
  util_io::log_record({util_io::LogLevel::info,
                       std::string(kLogTarget),
                       "snapshots pruned",
                       {{"node", std::string(node_ulid)}, {"pruned", std::to_string(marked.size())}}});
  return marked.size();
}

}  // namespace velmora::snapshot_service
