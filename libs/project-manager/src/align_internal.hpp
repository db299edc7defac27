// The alignment as the rebuild runs it: with the files it has already scanned, and noting
// which files the alignment indexed so that the walk does not write them a second time.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "index_file_scan.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/project-manager/rebuild.hpp"

namespace velmora::project_manager::detail {

struct AlignContext {
  // Files already read, by disk path; a file not found here is read when needed.
  const std::unordered_map<std::string, const ScannedFile*>* scanned = nullptr;
  // Receives the disk paths of the files the alignment indexed.
  std::unordered_set<std::string>* indexed = nullptr;
  // Holds the bodies of files found in `scanned`; flushed before every re-key.
  PendingBodies* bodies = nullptr;
};

std::size_t align_entries(db_index::IndexDb& db, const std::filesystem::path& root,
                          std::span<const LayoutEntry> entries, const LayoutPathMap& path_map,
                          const AlignContext& context);

// Moves every row that refers to `old_ulid` onto `new_ulid` in one transaction; false after
// logging when it could not.
bool rekey_node(db_index::IndexDb& db, std::string_view path, std::string_view old_ulid,
                std::string_view new_ulid);

}  // namespace velmora::project_manager::detail
