// Project archives (".velm"): every file of the project folder in one ZIP, nothing left out,
// written through "<dest without extension>.velm.tmp" and renamed over the destination only
// once complete, so a failed export leaves an older archive of that name untouched. Imports go
// only into an empty or new folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/backup-service/errors.hpp"

namespace velmora::backup_service {

inline constexpr std::string_view archive_log_target = "backup_service::archive";

// Novel.velm, Novel and Novel.zip all give Novel.velm.tmp beside them.
std::filesystem::path archive_temporary_path(const std::filesystem::path& destination);

// The total bytes of the stored files.
std::expected<std::uint64_t, ArchiveError> export_project_archive(const std::filesystem::path& project_root,
                                                                  const std::filesystem::path& destination);

// Why a folder cannot take an import: it cannot be listed (the system's text), or it holds
// something ("Destination folder is not empty: {}. Choose an empty or new folder.").
struct DestinationRefusal {
  bool not_empty = false;
  std::string message;
};
std::expected<void, DestinationRefusal> check_import_destination(const std::filesystem::path& destination);

// Creates the destination with its parents and extracts the archive into it.
std::expected<std::filesystem::path, ArchiveError> import_project_archive(const std::filesystem::path& archive,
                                                                          const std::filesystem::path& destination);

// After an import: when the original project still exists and this machine's cache for its id
// serves it, the copy would share that cache (index, sync base copies, agent log), so its id
// marker is replaced by a fresh one (the old marker removed, so the smallest-id rule cannot
// bring it back). A restore onto the original folder, or a copy whose original is gone, keeps
// its id. Answers the new id, or none when nothing changed; logs what it did.
std::optional<std::string> give_fresh_id_if_cache_taken(const std::filesystem::path& project_root,
                                                        const std::filesystem::path& app_data_dir);

}  // namespace velmora::backup_service
