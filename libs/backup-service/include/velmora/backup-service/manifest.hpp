// manifest.json of a backups folder: the archives it holds, oldest first as created, and the
// project folder that owns it. Written pretty-printed (two spaces, no trailing newline) through
// the atomic write; read strictly (unknown keys skipped, duplicates refused). Stateless: the
// callers serialise read-modify-write per folder (backup_lock.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/backup-service/errors.hpp"

namespace velmora::backup_service {

inline constexpr std::string_view manifest_file_name = "manifest.json";

struct BackupEntry {
  std::string filename;
  std::string created_at;
  std::string label;
  std::uint64_t size_bytes = 0;
  bool operator==(const BackupEntry&) const = default;
};

struct BackupManifest {
  std::vector<BackupEntry> entries;
  std::optional<std::string> project_root;
  bool operator==(const BackupManifest&) const = default;
};

// The manifest's filename comes from disk: only a plain "backup-*.zip" name inside the folder
// (no separator, no NUL, no dot-folder) is ever opened, listed, pruned or deleted.
bool is_backup_file_name(std::string_view name);

std::expected<BackupManifest, BackupManifestError> parse_manifest(std::string_view bytes);
std::string serialize_manifest(const BackupManifest& manifest);

// A missing manifest is an empty one.
std::expected<BackupManifest, BackupManifestError> load_manifest(const std::filesystem::path& backups_dir);
// Creates the folder with its parents, then writes atomically.
std::expected<void, BackupManifestError> save_manifest(const std::filesystem::path& backups_dir,
                                                       const BackupManifest& manifest);

}  // namespace velmora::backup_service
