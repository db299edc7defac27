// Thinning a backups folder: the newest backup always stays, as does the one stored last (the
// backup just made, whatever its date), and so does the newest of each of
// the most recent `days` day keys, `weeks` week keys and `months` month keys that have
// backups; the other archives are deleted and their entries dropped. An entry whose archive is
// gone from the folder counts for no day, week or month. Entries are ordered by
// created_at, and within one second by the order they were stored in, the later one newer. Serialised with backups
// of the same folder (lock_backups_dir).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "velmora/backup-service/errors.hpp"
#include "velmora/backup-service/manifest.hpp"

namespace velmora::backup_service {

inline constexpr std::string_view retention_log_target = "backup_service::retention";

struct RetentionPolicy {
  std::uint64_t days = 7, weeks = 4, months = 3;
  bool operator==(const RetentionPolicy&) const = default;
};

// "YYYY-Www": day of the year (February always 28 days) divided by 7, plus 1; 1–6 January
// are W01, 31 December W53. A text without "-" gives its first 7 bytes.
std::string week_key(std::string_view created_at);

// Whether the entry stays; a dropped entry's archive is deleted (counted in `removed`). A name
// that is not a plain backup archive name is never touched and stays.
bool prune_backup_entry(const BackupEntry& entry, const std::set<std::string>& keep,
                        const std::filesystem::path& backups_dir, std::uint64_t& removed);

// Only the Manifest case of BackupError.
std::expected<void, BackupError> apply_retention(const std::filesystem::path& backups_dir,
                                                 const RetentionPolicy& policy);

}  // namespace velmora::backup_service
