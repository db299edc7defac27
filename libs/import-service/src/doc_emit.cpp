// The Markdown emitter of the single-document import. Nested lists and quotes render into their
// own text and are re-indented line by line, one copy per level.
#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "markdown_escape.hpp"
#include "velmora/import-service/doc_model.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

// Declared ahead because render_inline and render_inlines call each other, one level deeper for
// the children of each node.
void render_inlines(const std::vector<Inline>& inlines, std::string& out);

// An ATX heading is one line, and a closing run of "#" after a space would be read as markup.
std::string tidy_heading(std::string text) {
  // A line break would end the heading and turn the rest into body text, so "a\nb" becomes "a b".
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  const std::size_t first = text.find_first_not_of(" \t");
  // A blank heading gives empty text; render_block then writes just the "#" marks and a space.
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  const std::size_t hashes = text.find_last_not_of('#') + 1;  // npos + 1 == 0: only "#"
  // "C #" has hashes 2 after a space and becomes "C \#"; "C#" has hashes 1 after the letter and
  // stays as it is, since no space sets the run apart.
  if (hashes < text.size() && (hashes == 0 || text[hashes - 1] == ' ' || text[hashes - 1] == '\t')) {
    text.insert(hashes, "\\");
  }
  return text;
}

void render_inline(const Inline& node, std::string& out) {
  switch (node.kind) {
    // The text of a text node is escaped, while the marks in the other cases go out raw, so that
    // they act as markup.
    case Inline::Kind::text: out += escape_markdown_text(node.text); break;
    case Inline::Kind::strong:
      out += "**";
      render_inlines(node.children, out);
      out += "**";
      break;
    case Inline::Kind::emphasis:
      out += "*";
      render_inlines(node.children, out);
      out += "*";
      break;
    case Inline::Kind::strike:
      out += "~~";
      render_inlines(node.children, out);
      out += "~~";
      break;
    case Inline::Kind::link: {
      out += "[";
      render_inlines(node.children, out);
      out += "](";
      // An unpaired ")" would end the address early, so "a(b" is written as "a\(b".
      for (char c : node.text) {
        if (c == '(' || c == ')') out.push_back('\\');
        out.push_back(c);
      }
      out += ")";
      break;
    }
    case Inline::Kind::image: out += fmt::format("![{}]({})", node.alt, node.text); break;
  }
}

void render_inlines(const std::vector<Inline>& inlines, std::string& out) {
  for (const Inline& node : inlines) render_inline(node, out);
}

void render_blocks(const std::vector<Block>& blocks, std::string& out);

// The rendering of nested blocks without its trailing newlines, split at every "\n".
std::vector<std::string_view> nested_lines(const std::string& text) {
  // The returned views point into the caller's string, which must outlive them. Empty text still
  // gives one empty line, and "a\n\nb\n" gives "a", "" and "b".
  std::string_view view(text);
  while (!view.empty() && view.back() == '\n') view.remove_suffix(1);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = view.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(view.substr(start));
      break;
    }
    lines.push_back(view.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

void render_list(const Block& block, std::string& out) {
  const bool ordered = block.kind == Block::Kind::ordered_list;
  // Numbers are right-aligned to the digits of the item count: with 12 items the markers are " 1.
  // " and "10. ", both four characters, so the text of the items lines up.
  const std::size_t width = fmt::formatted_size("{}", block.items.size());
  std::size_t number = 0;
  for (const ListItem& item : block.items) {
    ++number;
    const std::string marker = ordered ? fmt::format("{:>{}}. ", number, width) : std::string("- ");
    // Later lines are indented by the marker's full width, which keeps further paragraphs and
    // inner lists inside this item.
    const std::string indent(marker.size(), ' ');
    std::string inner;
    render_blocks(item.blocks, inner);
    const auto lines = nested_lines(inner);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // The marker is written even when the first line is empty, so an item without blocks keeps
      // its place in the numbering.
      if (i == 0) {
        out += marker;
      } else if (!lines[i].empty()) {
        // Blank lines get no indent, which would only leave trailing spaces.
        out += indent;
      }
      out += lines[i];
      out += '\n';
    }
  }
}

// Apart from a list without items, which writes nothing, each case ends its output with a newline;
// render_blocks counts on that for its separators.
void render_block(const Block& block, std::string& out) {
  switch (block.kind) {
    case Block::Kind::heading: {
      // Markdown has six heading levels: 0 is written as 1, and 9 as 6.
      const std::size_t level = block.level == 0 ? 1 : (block.level > 6 ? 6 : block.level);
      out.append(level, '#');
      out += ' ';
      std::string text;
      render_inlines(block.inlines, text);
      out += tidy_heading(std::move(text));
      out += '\n';
      break;
    }
    case Block::Kind::paragraph: {
      // The line-start escapes go on the tidied text: the marks of the other inlines never
      // start with a character they look at, so only a paragraph's own text can need them.
      std::string text;
      render_inlines(block.inlines, text);
      auto [indent, rest] = tidy_markdown_paragraph(std::move(text));
      out += indent;
      out += escape_markdown_line_start(std::move(rest));
      out += '\n';
      break;
    }
    case Block::Kind::image: out += fmt::format("![{}]({})\n", block.alt, block.src); break;
    case Block::Kind::rule: out += "---\n"; break;
    case Block::Kind::block_quote: {
      // The contents are rendered apart first, so that lines of inner quotes and lists get the
      // prefix too: a quote in a quote gives "> > x".
      std::string inner;
      render_blocks(block.blocks, inner);
      for (std::string_view line : nested_lines(inner)) {
        // A bare ">" keeps the quote going between two paragraphs; a wholly blank line would split
        // it in two.
        if (line.empty()) {
          out += ">\n";
        } else {
          out += "> ";
          out += line;
          out += '\n';
        }
      }
      break;
    }
    case Block::Kind::bullet_list:
    case Block::Kind::ordered_list: render_list(block, out); break;
  }
}

void render_blocks(const std::vector<Block>& blocks, std::string& out) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The block before has ended its own line, so this newline makes the blank line without which
    // two paragraphs would be read as one.
    if (i > 0) out += '\n';
    render_block(blocks[i], out);
  }
}

}  // namespace

// The trailing newlines are cut and one is put back, so the result is either empty or ends in
// exactly one newline.
std::string emit_markdown(const std::vector<Block>& blocks) {
  std::string out;
  render_blocks(blocks, out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace velmora::import_service
