// The document model on trees decoded from the bytes (bounded depth): lifting keeps the image
// count and is idempotent, and the emitted Markdown ends with exactly one newline or is empty.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "velmora/import-service/doc_model.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

namespace {

// Turns a flat byte string into a tree by spending bytes from left to right on counts, kinds and
// text, so equal input builds an equal tree and a small mutation changes the shape.
class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}

  std::vector<is::Block> blocks(int depth) {
    std::vector<is::Block> out;
    for (int n = next() % 5; n > 0 && !done(); --n) out.push_back(block(depth));
    return out;
  }

 private:
  bool done() const { return pos_ >= in_.size(); }
  // Past the end this yields 0, so counts read there are 0 and recursion stops; empty input gives
  // no blocks.
  unsigned char next() { return done() ? 0 : static_cast<unsigned char>(in_[pos_++]); }
  std::string text() {
    const std::size_t n = next() % 12;
    std::string out(in_.substr(std::min(pos_, in_.size()), n));
    // May move past the end, which is why done() tests with >= and the substr start is clamped.
    // With 12 bytes, pos_ 10 and n 5, the text is 2 bytes and pos_ becomes 15.
    pos_ += n;
    return out;
  }

  std::vector<is::Inline> inlines(int depth) {
    std::vector<is::Inline> out;
    for (int n = next() % 4; n > 0 && !done(); --n) {
      const unsigned char k = next() % 6;
      // Beyond depth 6 only text is made, which ends the nesting however long the input is.
      if (depth > 6 || k == 0) out.push_back(is::Inline::make_text(text()));
      else if (k == 1) out.push_back(is::Inline::image(text(), text()));
      else if (k == 2) out.push_back(is::Inline::link(text(), inlines(depth + 1)));
      else out.push_back(is::Inline::wrap(static_cast<is::Inline::Kind>(k - 2), inlines(depth + 1)));
    }
    return out;
  }

  is::Block block(int depth) {
    const unsigned char k = next() % 7;
    // blocks() and inlines() call back with depth + 1; at depth 7 a block is a paragraph of plain
    // text only.
    if (depth > 6) return is::Block::paragraph(inlines(depth));
    switch (k) {
      // The raw byte goes in, so values from 0 to 255 are tried.
      case 0: return is::Block::heading(next(), inlines(depth));
      case 1: case 2: {
        std::vector<is::ListItem> items;
        for (int n = next() % 12; n > 0 && !done(); --n) items.push_back(is::ListItem{blocks(depth + 1)});
        return is::Block::list(k == 2, std::move(items));
      }
      case 3: return is::Block::quote(blocks(depth + 1));
      case 4: return is::Block::image(text(), text());
      case 5: return is::Block::rule();
      default: return is::Block::paragraph(inlines(depth));
    }
  }

  std::string_view in_;
  std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  Decoder decoder(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::vector<is::Block> blocks = decoder.blocks(0);
  const std::vector<is::Block> lifted = is::lift_images(blocks);
  check(is::count_blocks(lifted).images == is::count_blocks(blocks).images, "lifting changed the image count");
  check(is::lift_images(lifted) == lifted, "lifting twice differs from lifting once");
  const std::string md = is::emit_markdown(lifted);
  // The size test lets a lone newline pass and keeps size() - 2 from wrapping; "a\n" passes,
  // "a\n\n" fails.
  check(md.empty() || (md.back() == '\n' && (md.size() < 2 || md[md.size() - 2] != '\n')),
        "the Markdown does not end with exactly one newline");
  return 0;
}
