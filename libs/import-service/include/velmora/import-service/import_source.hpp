// Which reader handles a source, and running it.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/import-service/import_tree.hpp"

namespace velmora::import_service {

std::optional<ImportFormat> detect_import_format(const std::filesystem::path& path);
std::expected<ImportedProject, ImportError> import_source(const std::filesystem::path& path);

// The readers: the source and the default name (the file stem, else "Imported").
std::expected<ImportedProject, ImportError> read_html_source(const std::filesystem::path& path, std::string_view default_name);
std::expected<ImportedProject, ImportError> read_docx_source(const std::filesystem::path& path, std::string_view default_name);
std::expected<ImportedProject, ImportError> read_epub_source(const std::filesystem::path& path, std::string_view default_name);
std::expected<ImportedProject, ImportError> read_scrivener_source(const std::filesystem::path& path, std::string_view default_name);

}  // namespace velmora::import_service
