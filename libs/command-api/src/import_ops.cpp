/*
 * Carries an import from recognising the source's format, through a preview of its name and node
 * count, to writing the project and opening it. The steps share no state: the format and the
 * project root are handed on by the caller. Failures up to the writing are reported as invalid
 * input, those of opening as io.
 */
#include "velmora/command-api/import_ops.hpp"

#include "velmora/import-service/import_source.hpp"
#include "velmora/import-service/project_writer.hpp"
#include "velmora/project-manager/migrate.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

std::expected<import_service::ImportFormat, CommandError> detect_import_source(const fs::path& source) {
  auto format = import_service::detect_import_format(source);
  if (!format) return std::unexpected(CommandError::invalid_input("unsupported file format"));
  return *format;
}

std::expected<ImportDetect, CommandError> import_detect_task(const fs::path& source,
                                                             import_service::ImportFormat format) {
  // The source is read into a full tree even for the preview, because the name and the count are
  // taken from it.
  auto tree = import_service::import_source(source);
  if (!tree) return std::unexpected(CommandError::invalid_input(tree.error().text()));
  return ImportDetect{format, tree->name, import_service::count_import_nodes(tree->nodes)};
}

std::expected<std::string, CommandError> import_project_task(const fs::path& source, const fs::path& dest,
                                                             const std::string& name,
                                                             const std::optional<std::string>& language) {
  auto root = import_service::import_project(source, dest, name, language);
  if (!root) {
    util_io::log_error(kImportLogTarget, "import failed: {}", root.error());
    return std::unexpected(CommandError::invalid_input(root.error()));
  }
  return *root;
}

std::expected<project_manager::OpenedProject, CommandError> open_imported_project(
    const fs::path& root, const std::optional<fs::path>& cache_dir) {
  // Runs before the open, which is given the same cache folder. Its result is dropped, so a failed
  // migration does not stop the project from opening.
  if (cache_dir) (void)project_manager::migrate_project_cache(root, *cache_dir);
  auto opened = project_manager::open_project(root, cache_dir);
  if (!opened) return std::unexpected(CommandError::io(opened.error().message()));
  return std::move(*opened);
}

// Keeps the message and replaces the kind: an internal "task cancelled" comes out as io with the
// same text.
CommandError import_join_error(const CommandError& failure) { return CommandError::io(failure.message); }

}  // namespace velmora::command_api
