// The import tree every reader builds, its error record, the level-1 split rule and the node
// count. Plain values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmora::import_service {

enum class ImportFormat { scrivener = 0, epub = 1, html = 2, docx = 3 };
// "scrivener", "epub", "html", "docx".
std::string_view import_format_name(ImportFormat format);

enum class ImportNodeKind { folder, document };

struct ImportNode {
  std::string title;  // as read, not yet file-safe
  std::string body;   // Markdown; empty for folders
  std::vector<ImportNode> children;
  ImportNodeKind kind = ImportNodeKind::document;
  bool operator==(const ImportNode&) const = default;
};

struct ImportedProject {
  std::string name;
  std::vector<ImportNode> nodes;
};

struct ImportBlock {
  std::string text;  // trimmed Markdown of one block
  bool heading = false;
  int level = 1;
  bool operator==(const ImportBlock&) const = default;
};

struct ImportError {
  enum class Kind { Unsupported, Io, Parse, Assemble };
  Kind kind = Kind::Unsupported;
  std::error_code io_error;  // Io
  std::string message;       // Parse, Assemble

  static ImportError unsupported() { return {}; }
  static ImportError io(std::error_code ec) { return {Kind::Io, ec, {}}; }
  static ImportError parse(std::string m) { return {Kind::Parse, {}, std::move(m)}; }
  static ImportError assemble(std::string m) { return {Kind::Assemble, {}, std::move(m)}; }

  // "unsupported or unrecognised file format", "I/O error: {}", "parse error: {}",
  // "assemble error: {}".
  std::string text() const;
};

std::size_t count_import_nodes(const std::vector<ImportNode>& nodes);

ImportNode import_document(std::string title, std::string body);

// A heading's Markdown as the title of its document, in the words as written (the readers'
// backslash escapes undone): a heading that begins and ends in emphasis (set in bold or italic
// by hand, often over several runs) names it without the marks.
std::string heading_title(std::string_view markdown);

// Markdown of blocks: each block's text (a heading as "#"×level, a space, the text), joined by
// blank lines.
std::string blocks_to_markdown(const std::vector<ImportBlock>& blocks);

// The level-1 split of a flat list of blocks into top-level documents (HTML).
std::vector<ImportNode> split_blocks_into_documents(const std::vector<ImportBlock>& blocks,
                                                    std::string_view default_name);

}  // namespace velmora::import_service
