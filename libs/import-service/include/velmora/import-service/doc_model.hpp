// The small document model of the single-document import: blocks and inlines built by the
// HTML, ODT and DOCX readers, the image lifting and block counts of the import report, and the
// one Markdown emitter that decides all escaping and spacing. Plain values; pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::import_service {

struct Inline {
  enum class Kind { text, strong, emphasis, strike, link, image };
  Kind kind = Kind::text;
  std::string text;  // text: raw (unescaped); link: the URL; image: the src
  std::string alt;   // image
  std::vector<Inline> children;  // strong, emphasis, strike, link

  static Inline make_text(std::string text) { return {Kind::text, std::move(text), {}, {}}; }
  static Inline wrap(Kind kind, std::vector<Inline> children) { return {kind, {}, {}, std::move(children)}; }
  static Inline link(std::string url, std::vector<Inline> children) {
    return {Kind::link, std::move(url), {}, std::move(children)};
  }
  static Inline image(std::string src, std::string alt) { return {Kind::image, std::move(src), std::move(alt), {}}; }
  bool operator==(const Inline&) const = default;
};

struct Block;

struct ListItem {
  std::vector<Block> blocks;
  bool operator==(const ListItem&) const;
};

struct Block {
  enum class Kind { heading, paragraph, bullet_list, ordered_list, block_quote, image, rule };
  Kind kind = Kind::paragraph;
  std::uint8_t level = 1;        // heading; clamped to 1-6 when emitted
  std::vector<Inline> inlines;   // heading, paragraph
  std::vector<ListItem> items;   // lists
  std::vector<Block> blocks;     // block quote
  std::string src, alt;          // image

  static Block heading(std::uint8_t level, std::vector<Inline> inlines);
  static Block paragraph(std::vector<Inline> inlines);
  static Block list(bool ordered, std::vector<ListItem> items);
  static Block quote(std::vector<Block> blocks);
  static Block image(std::string src, std::string alt);
  static Block rule();
  bool operator==(const Block&) const;
};

struct BlockCounts {
  std::size_t headings = 0, paragraphs = 0, lists = 0, images = 0;
  bool operator==(const BlockCounts&) const = default;
};

// Text as is; marks and links: their children's plain text; an image: its alt.
std::string plain_text(const Inline& node);

// Every top-level image of a paragraph becomes an image block between the paragraph's pieces
// (no empty paragraph is left); list items and quotes are lifted too.
std::vector<Block> lift_images(std::vector<Block> blocks);

// Over every depth; images are image blocks plus image inlines of paragraphs (nested in marks
// and links too), never those of headings.
BlockCounts count_blocks(const std::vector<Block>& blocks);

// The Markdown body: blocks separated by one blank line, ending with exactly one newline unless
// nothing was rendered (then empty).
std::string emit_markdown(const std::vector<Block>& blocks);

}  // namespace velmora::import_service
