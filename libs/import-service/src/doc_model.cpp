/*
 * Makes the blocks of an imported document and runs recursive passes over the tree they form. The
 * kind of a block tells which of its fields carry content, and the passes go by it to decide where
 * to descend. lift_images rebuilds the tree with images taken out of paragraphs, while
 * count_blocks and plain_text only read it.
 */
#include "velmora/import-service/doc_model.hpp"

#include <utility>

namespace velmora::import_service {

bool ListItem::operator==(const ListItem& other) const { return blocks == other.blocks; }

// The listed fields are compared whatever the kind, so two paragraphs that differ only in level
// are unequal. Nested items and blocks are compared to their full depth.
bool Block::operator==(const Block& o) const {
  return kind == o.kind && level == o.level && inlines == o.inlines && items == o.items && blocks == o.blocks &&
         src == o.src && alt == o.alt;
}

// The level is stored unchecked; the emitter brings it into 1 to 6.
Block Block::heading(std::uint8_t level, std::vector<Inline> inlines) {
  Block b;
  b.kind = Kind::heading;
  b.level = level;
  b.inlines = std::move(inlines);
  return b;
}

// No kind is set here, so this relies on a new Block being a paragraph by default.
Block Block::paragraph(std::vector<Inline> inlines) {
  Block b;
  b.inlines = std::move(inlines);
  return b;
}

Block Block::list(bool ordered, std::vector<ListItem> items) {
  Block b;
  b.kind = ordered ? Kind::ordered_list : Kind::bullet_list;
  b.items = std::move(items);
  return b;
}

Block Block::quote(std::vector<Block> blocks) {
  Block b;
  b.kind = Kind::block_quote;
  b.blocks = std::move(blocks);
  return b;
}

Block Block::image(std::string src, std::string alt) {
  Block b;
  b.kind = Kind::image;
  b.src = std::move(src);
  b.alt = std::move(alt);
  return b;
}

Block Block::rule() {
  Block b;
  b.kind = Kind::rule;
  return b;
}

// An image gives its alt text, and a link gives the text of its children without the address.
std::string plain_text(const Inline& node) {
  switch (node.kind) {
    case Inline::Kind::text: return node.text;
    case Inline::Kind::image: return node.alt;
    default: {
      std::string out;
      for (const Inline& child : node.children) out += plain_text(child);
      return out;
    }
  }
}

// A paragraph of "a", an image and "b" becomes three blocks: paragraph "a", the image, paragraph
// "b". A paragraph without inlines disappears.
std::vector<Block> lift_images(std::vector<Block> blocks) {
  std::vector<Block> out;
  out.reserve(blocks.size());
  for (Block& block : blocks) {
    switch (block.kind) {
      case Block::Kind::paragraph: {
        std::vector<Inline> pending;
        for (Inline& node : block.inlines) {
          // Only images directly in the paragraph are lifted; one inside a link or bold run stays
          // there.
          if (node.kind != Inline::Kind::image) {
            pending.push_back(std::move(node));
            continue;
          }
          if (!pending.empty()) out.push_back(Block::paragraph(std::exchange(pending, {})));
          out.push_back(Block::image(std::move(node.text), std::move(node.alt)));
        }
        if (!pending.empty()) out.push_back(Block::paragraph(std::move(pending)));
        break;
      }
      case Block::Kind::bullet_list:
      case Block::Kind::ordered_list:
        for (ListItem& item : block.items) item.blocks = lift_images(std::move(item.blocks));
        out.push_back(std::move(block));
        break;
      case Block::Kind::block_quote:
        block.blocks = lift_images(std::move(block.blocks));
        out.push_back(std::move(block));
        break;
      // Headings come through whole, with any image still among their inlines.
      default: out.push_back(std::move(block));
    }
  }
  return out;
}

namespace {

std::size_t inline_images(const std::vector<Inline>& inlines) {
  std::size_t n = 0;
  for (const Inline& node : inlines) {
    if (node.kind == Inline::Kind::image) ++n;
    n += inline_images(node.children);
  }
  return n;
}

// Adds to the counts it is given, so the recursion shares one total. Inner lists count as lists
// too; a quote adds only what it holds.
void count_into(const std::vector<Block>& blocks, BlockCounts& counts) {
  for (const Block& block : blocks) {
    switch (block.kind) {
      case Block::Kind::heading: ++counts.headings; break;
      case Block::Kind::paragraph:
        ++counts.paragraphs;
        // Images still inline are counted here and lifted ones below, so lift_images does not
        // change the image total.
        counts.images += inline_images(block.inlines);
        break;
      case Block::Kind::bullet_list:
      case Block::Kind::ordered_list:
        ++counts.lists;
        for (const ListItem& item : block.items) count_into(item.blocks, counts);
        break;
      case Block::Kind::block_quote: count_into(block.blocks, counts); break;
      case Block::Kind::image: ++counts.images; break;
      case Block::Kind::rule: break;
    }
  }
}

}  // namespace

BlockCounts count_blocks(const std::vector<Block>& blocks) {
  BlockCounts counts;
  count_into(blocks, counts);
  return counts;
}

}  // namespace velmora::import_service
