// Writing an import tree into a project folder through the project store: file-safe names
// unique across the whole import, one document per document node, one folder per folder node,
// new ULIDs; and the blocking import task that creates, writes, lays out and indexes a project.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "velmora/import-service/import_tree.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/file_system.hpp"

namespace velmora::import_service {

inline constexpr std::string_view import_log_target = "command_api::import_ops";

using UsedNames = std::set<std::string>;

std::string sanitize_import_name(std::string_view title);
std::string unique_import_name(std::string_view name, std::string_view parent, UsedNames& used);
std::string join_import_path(std::string_view parent, std::string_view name);

std::expected<project_model::ProjectNode, ImportError> write_imported_project(
    const std::filesystem::path& root, std::string_view parent, const ImportNode& node,
    UsedNames& used);

// Reads the source, creates the project in `dest` (refused unless it is absent or an empty
// folder), writes every node, saves project.json and rebuilds the index inside `.velmora/`.
// Answers the root as text, or the ImportError's text. A folder the import created itself is
// removed again when the import fails. Once everything is written, each folder the import made
// (and the one holding the outermost) is flushed once through `fs`, so that the new entries
// outlast a power cut as the files' contents do.
std::expected<std::string, std::string> import_project(
    const std::filesystem::path& source, const std::filesystem::path& dest, std::string_view name,
    const std::optional<std::string>& language, util_io::FileSystem& fs = util_io::default_file_system());

}  // namespace velmora::import_service
