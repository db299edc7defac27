// A binder folder's metadata (.folder.json): its ULID, title and synopsis, which let a folder
// keep its identity when renamed or moved on disk. Stateless functions; safe from any thread.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/project-model/layout_error.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::project_model {

struct FolderMeta {
  std::string ulid;
  std::string title;
  std::optional<std::string> synopsis;
  bool operator==(const FolderMeta&) const = default;
};

// "<folder>/.folder.json"; nothing when the file is missing (a folder without one is valid).
std::expected<std::optional<FolderMeta>, LayoutError> load_folder_meta(
    const std::filesystem::path& folder);
// The folder must exist; it is not created. `synopsis` is written as null when absent.
std::expected<void, LayoutError> save_folder_meta(const std::filesystem::path& folder,
                                                  const FolderMeta& meta);

util_io::json::Result<FolderMeta> parse_folder_meta(std::string_view bytes);
util_io::json::Status write_folder_meta_json(const FolderMeta& meta, std::string& out);

// 0 `ulid`, 1 `title`, 2 `synopsis`, 3 any other key (skipped).
std::size_t visit_folder_meta_field(std::string_view key);

}  // namespace velmora::project_model
