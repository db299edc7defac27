/*
 * Works out the import format of a path and hands it to the matching reader, which returns a
 * project tree or an error. Detection goes by the extension first, then by looking inside a
 * folder. The HTML reader here goes from bytes to a UTF-8 check, to blocks, to documents split at
 * the top headings.
 */
#include "velmora/import-service/import_source.hpp"

#include "text_util.hpp"
#include "velmora/import-service/html_blocks.hpp"
#include "velmora/import-service/zip_reader.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    // Only A to Z change, so the bytes of a multi-byte UTF-8 character pass through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// The extension without its dot, when there is one and it is UTF-8.
std::optional<std::string> extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  // The extension still has its dot here, so "draft." gives "." and counts as having none.
  if (ext.size() < 2 || !util_io::is_valid_utf8(ext)) return std::nullopt;
  return ext.substr(1);
}

}  // namespace

std::optional<ImportFormat> detect_import_format(const fs::path& path) {
  std::optional<std::string> ext = extension_of(path);
  if (ext) {
    std::string lower = ascii_lower(*ext);
    if (lower == "htm" || lower == "html") return ImportFormat::html;
    if (lower == "epub") return ImportFormat::epub;
    if (lower == "docx") {
      // The extension alone does not settle this format: without the main document part the answer
      // is no format, and no folder scan follows.
      if (zip_has_entry(path, "word/document.xml")) return ImportFormat::docx;
      return std::nullopt;
    }
    if (lower == "scriv" || lower == "scrivx") return ImportFormat::scrivener;
  }
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return std::nullopt;
  // A folder with any other name is recognised by a .scrivx entry directly inside it. The
  // error_code forms end the scan on a failure instead of throwing.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::optional<std::string> entry_ext = extension_of(it->path());
    if (entry_ext && iequals_ascii(*entry_ext, "scrivx")) return ImportFormat::scrivener;
  }
  return std::nullopt;
}

std::expected<ImportedProject, ImportError> import_source(const fs::path& path) {
  std::optional<ImportFormat> format = detect_import_format(path);
  std::string default_name = "Imported";
  std::string stem = path.stem().string();
  // A stem that is empty or not UTF-8 leaves "Imported" as the name.
  if (!stem.empty() && util_io::is_valid_utf8(stem)) default_name = stem;
  if (!format) return std::unexpected(ImportError::unsupported());
  switch (*format) {
    case ImportFormat::scrivener: return read_scrivener_source(path, default_name);
    case ImportFormat::epub: return read_epub_source(path, default_name);
    case ImportFormat::html: return read_html_source(path, default_name);
    case ImportFormat::docx: return read_docx_source(path, default_name);
  }
  return std::unexpected(ImportError::unsupported());
}

std::expected<ImportedProject, ImportError> read_html_source(const fs::path& path, std::string_view default_name) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::unexpected(ImportError::io(bytes.error()));
  if (!util_io::is_valid_utf8(*bytes)) {
    return std::unexpected(ImportError::io(std::make_error_code(std::errc::illegal_byte_sequence)));
  }
  ImportedProject project;
  project.name = std::string(default_name);
  // The default name also titles the documents that have no top heading of their own.
  project.nodes = split_blocks_into_documents(xhtml_to_markdown(*bytes), default_name);
  return project;
}

}  // namespace velmora::import_service
