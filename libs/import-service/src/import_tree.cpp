/*
 * Holds the shared steps between a reader's flat list of blocks and the tree of import nodes.
 * Blocks are cut into sections at level 1 headings, and each section is joined back into Markdown
 * as the body of one document. Heading text is turned from Markdown into a plain title on the way.
 */
#include "velmora/import-service/import_tree.hpp"

#include <fmt/format.h>

#include "text_util.hpp"

namespace velmora::import_service {

std::string_view import_format_name(ImportFormat format) {
  switch (format) {
    case ImportFormat::scrivener: return "scrivener";
    case ImportFormat::epub: return "epub";
    case ImportFormat::html: return "html";
    case ImportFormat::docx: return "docx";
  }
  return "docx";
}

std::string ImportError::text() const {
  switch (kind) {
    case Kind::Unsupported: return "unsupported or unrecognised file format";
    case Kind::Io: return fmt::format("I/O error: {}", io_error.message());
    case Kind::Parse: return fmt::format("parse error: {}", message);
    case Kind::Assemble: return fmt::format("assemble error: {}", message);
  }
  return {};
}

std::size_t count_import_nodes(const std::vector<ImportNode>& nodes) {
  std::size_t n = 0;
  // Folders and documents both count: a folder holding two documents gives 3.
  for (const ImportNode& node : nodes) n += 1 + count_import_nodes(node.children);
  return n;
}

ImportNode import_document(std::string title, std::string body) {
  return ImportNode{std::move(title), std::move(body), {}, ImportNodeKind::document};
}

namespace {

bool is_ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// The text with its backslash escapes undone; with `drop_marks`, without its emphasis marks.
std::string unescaped(std::string_view markdown, bool drop_marks) {
  std::string out;
  out.reserve(markdown.size());
  for (std::size_t i = 0; i < markdown.size(); ++i) {
    const char c = markdown[i];
    // Only a backslash before ASCII punctuation is an escape in Markdown; before a letter, or as
    // the last byte, it is kept as text.
    if (c == '\\' && i + 1 < markdown.size() && is_ascii_punctuation(markdown[i + 1])) {
      // The escaped character is copied without the test below, so a literal star survives even
      // when the marks are dropped.
      out.push_back(markdown[++i]);
    } else if (c != '*' || !drop_marks) {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string heading_title(std::string_view markdown) {
  // Stars are dropped only when they enclose the whole heading: "**Part One**" becomes "Part One",
  // while "a *b* c" keeps its stars.
  if (markdown.size() < 2 || markdown.front() != '*' || markdown.back() != '*') return unescaped(markdown, false);
  std::string plain = unescaped(markdown, true);
  std::string_view trimmed = trim_ws(plain);
  // A heading made of marks alone, such as "***", would leave an empty title, so its stars are
  // kept.
  return trimmed.empty() ? unescaped(markdown, false) : std::string(trimmed);
}

std::string blocks_to_markdown(const std::vector<ImportBlock>& blocks) {
  std::string out;
  for (const ImportBlock& b : blocks) {
    // The address test matters when the first block is empty: out is still empty then, but the
    // second block needs its separator all the same.
    if (!out.empty() || &b != &blocks.front()) out += "\n\n";
    if (b.heading) out += std::string(static_cast<std::size_t>(b.level), '#') + " ";
    out += b.text;
  }
  return out;
}

std::vector<ImportNode> split_blocks_into_documents(const std::vector<ImportBlock>& blocks,
                                                    std::string_view default_name) {
  struct Section {
    std::optional<std::string> title;
    std::vector<ImportBlock> content;
  };
  std::vector<Section> sections;
  Section current;
  auto close = [&] {
    // An untitled section without content is dropped, so a source that opens with a heading gets
    // no empty document before it. A heading with nothing under it still makes one.
    if (current.title || !current.content.empty()) sections.push_back(std::move(current));
    current = Section{};
  };
  for (const ImportBlock& b : blocks) {
    if (b.heading && b.level == 1) {
      close();
      current.title = heading_title(b.text);
    } else {
      current.content.push_back(b);
    }
  }
  close();
  std::vector<ImportNode> nodes;
  // Without any blocks there is still one empty document, so the result is never an empty list.
  if (sections.empty()) {
    nodes.push_back(import_document(std::string(default_name), ""));
  } else if (sections.size() == 1 && !sections[0].title) {
    nodes.push_back(import_document(std::string(default_name), blocks_to_markdown(sections[0].content)));
  } else {
    for (std::size_t i = 0; i < sections.size(); ++i) {
      // Only the first section can lack a title, since each later one starts at a heading. With
      // the default name "Novel", text before the heading "One" gives "Novel 1" and then "One".
      std::string title = sections[i].title ? *sections[i].title : fmt::format("{} {}", default_name, i + 1);
      nodes.push_back(import_document(std::move(title), blocks_to_markdown(sections[i].content)));
    }
  }
  return nodes;
}

}  // namespace velmora::import_service
