// The project import bound to the command layer: the detection answer, the blocking import task
// and the open of the imported project. Files are touched only by import-service and the
// project store; the commands decide on which thread each step runs.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "velmora/command-api/command_error.hpp"
#include "velmora/import-service/import_tree.hpp"
#include "velmora/project-manager/lifecycle.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kImportLogTarget = "command_api::import_ops";

struct ImportDetect {
  import_service::ImportFormat format = import_service::ImportFormat::docx;
  std::string suggested_name;
  std::size_t node_count = 0;
};

// invalid_input "unsupported file format" when no reader takes the source.
std::expected<import_service::ImportFormat, CommandError> detect_import_source(const std::filesystem::path& source);

// Blocking: reads and converts the whole source as an import would, then discards the tree.
std::expected<ImportDetect, CommandError> import_detect_task(const std::filesystem::path& source,
                                                             import_service::ImportFormat format);

// Blocking: the whole import into `dest`; the root as text, or invalid_input with the import
// error's text (logged "import failed: {}").
std::expected<std::string, CommandError> import_project_task(const std::filesystem::path& source,
                                                             const std::filesystem::path& dest,
                                                             const std::string& name,
                                                             const std::optional<std::string>& language);

// The per-machine cache migration and the open of the imported project; io with the project
// error's text.
std::expected<project_manager::OpenedProject, CommandError> open_imported_project(
    const std::filesystem::path& root, const std::optional<std::filesystem::path>& cache_dir);

// A join failure of the blocking task becomes kind io with the failure's text.
CommandError import_join_error(const CommandError& failure);

}  // namespace velmora::command_api
