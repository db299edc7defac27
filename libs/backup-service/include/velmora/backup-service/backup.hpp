// One ZIP backup of a project folder into its backups folder, recorded in manifest.json; a
// backups folder inside the project is left out of it (when it is the project folder itself,
// its archives and manifests are). Written under a temporary ".~" name, renamed into place
// once complete and removed when the backup fails; one left by a process that ended while
// writing it is removed by the next backup into the folder. Backups, retention
// runs and listings that rewrite one backups folder are serialised by a per-folder lock inside
// this process, so a manual and a scheduled backup never share a name or lose an entry.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "velmora/backup-service/errors.hpp"

namespace velmora::backup_service {

inline constexpr std::string_view backup_log_target = "backup_service::backup";

struct CreatedBackup {
  std::string filename;
  std::uint64_t size_bytes = 0;
};

// Temporary files (".~…") and the index database with its companions ("index.sqlite…").
bool backup_exclude(std::string_view name);
// Archives keep everything.
bool archive_exclude(std::string_view name);

// "backup-<created_at with every character but letters, digits and '-' as '_'>.zip"
std::string backup_file_name(std::string_view created_at);

// The lock that serialises manifest read-modify-write of one backups folder.
std::unique_lock<std::mutex> lock_backups_dir(const std::filesystem::path& backups_dir);

// Writes the archive and appends its entry. When the stamp's name is already taken (two backups
// in one second), "-2", "-3", … is added before ".zip". A manifest that does not parse is kept
// as "manifest.corrupt-<the archive's stamp>.json" (with a warning) and a new one started,
// holding the readable archives of this project found in the folder (by the project's id marker
// inside them; created_at from the name, size_bytes from the entries, an empty label). Others
// are left as they are and named in the warning.
std::expected<CreatedBackup, BackupError> create_backup(const std::filesystem::path& project_root,
                                                        const std::filesystem::path& backups_dir,
                                                        const std::string& label, const std::string& created_at);

}  // namespace velmora::backup_service
