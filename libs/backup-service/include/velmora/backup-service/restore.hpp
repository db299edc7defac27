// Unpacking a ZIP archive into a folder, shared by backup restores and archive imports. Every
// entry is checked before anything is written: a name with NUL, a leading "/", a ".." that
// climbs above the start, a symbolic link, or a name that is a folder in one entry and a file
// in another refuses the whole archive, and so does a name longer than any path the system can
// open ("File name too long"); the check's memory follows the names' length, however deep. An
// archive whose entries declare more bytes than the destination's file system has free is
// refused too, and no entry is written past the size it declares, so that an archive never
// fills the disk. Every folder is then made once, and the entries are
// streamed into ordinary files by our own code, by up to four readers of the archive at once
// (each a run of entries; one reader when a name repeats, so the later entry wins), each
// one's CRC-32 verified; a file already there is replaced only by a complete, verified entry
// (written beside it, then renamed over it); no permissions, owners or times from the archive
// are applied, and files the archive does not hold are left alone. A failure reports the first failing entry in
// the archive's order; files of other runs may be written by then. Every file is on disk before
// it takes its name (a run's files are written, then flushed together, then renamed), and the
// folders are flushed after: a restore reported done survives a power cut.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/backup-service/errors.hpp"

namespace velmora::backup_service {

inline constexpr std::string_view restore_log_target = "backup_service::restore";

// The stored name as a relative path below the start ("a/../b" → "b"), or none when it
// contains NUL, begins with "/" or climbs above its start.
std::optional<std::filesystem::path> enclosed_name(std::string_view stored_name);

// Only the Io and Zip cases of RestoreError.
std::expected<void, RestoreError> extract_zip(const std::filesystem::path& zip_path,
                                              const std::filesystem::path& destination);

// The restore of a backup: creates the destination with its parents, extracts, logs.
std::expected<void, RestoreError> restore_backup(const std::filesystem::path& zip_path,
                                                 const std::filesystem::path& destination);

}  // namespace velmora::backup_service
