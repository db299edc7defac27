// The archives of a backups folder whose manifest could not be read, taken back into a new one
// from what each of them holds, so that they stay listed, restorable and counted by retention.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/backup-service/manifest.hpp"

namespace velmora::backup_service::detail {

struct RecoveredArchives {
  // Oldest first, as creation would have stored them.
  std::vector<BackupEntry> entries;
  // "<file name> (<why>)" for each backup archive left as it is, in name order.
  std::vector<std::string> left_out;
};

// Every plain "backup-<stamp>[-<n>].zip" file of `backups_dir` but `skip_name` whose central
// directory reads and whose top level carries one of the project folder's id markers (so a
// claimed folder never takes in, and prunes, another project's archives). Its created_at comes
// from the stamp, its size_bytes from the entries' uncompressed sizes; its label cannot be
// known and stays empty. Nothing is changed on disk.
RecoveredArchives recover_archives(const std::filesystem::path& backups_dir, const std::filesystem::path& project_root,
                                   std::string_view skip_name);

// The created_at a backup file name was stamped from ("backup-2025-03-01T09_30_00-2.zip" gives
// 2025-03-01T09:30:00 and 2), or none when the name is not one a backup is given.
struct NameStamp {
  std::string created_at;
  unsigned long long n = 1;
};
std::optional<NameStamp> stamp_of_backup_name(std::string_view name);

}  // namespace velmora::backup_service::detail
