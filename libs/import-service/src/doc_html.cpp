// The HTML reader of the single-document import: gumbo builds the HTML5 tree, and the walk
// turns it into blocks. Base64 data: images travel with the document; other image references
// are copied as they are and nothing is fetched.
#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "doc_base64.hpp"
#include "doc_package.hpp"
#include "text_util.hpp"
#include "velmora/import-service/doc_convert.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

// Deeper nesting than this is not walked: its content is left out and reported, so a hostile
// file cannot exhaust the stack here or in the emitter.
constexpr std::size_t kMaxDepth = 256;

bool is_element(const GumboNode* node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

bool is_text(const GumboNode* node) {
  return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// The element's local name in lower case; empty for an element gumbo does not know.
std::string_view tag_name(const GumboNode* node) {
  const GumboTag tag = node->v.element.tag;
  if (tag == GUMBO_TAG_UNKNOWN) return {};
  return gumbo_normalized_tagname(tag);
}

// Gumbo can hand out bytes that are not UTF-8 (a numeric reference too large for its counter
// decodes to a stray byte); every text taken from the tree is made UTF-8 here.
std::string utf8_of(const char* text) {
  const std::string_view view(text);
  return util_io::is_valid_utf8(view) ? std::string(view) : util_io::utf8_lossy(view);
}

std::optional<std::string> attribute(const GumboNode* node, const char* name) {
  const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
  if (a == nullptr) return std::nullopt;
  return utf8_of(a->value);
}

template <typename F>
void each_child(const GumboNode* node, F f) {
  const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) f(static_cast<const GumboNode*>(children.data[i]));
}

// The stored file's extension, by which it is shown. A media type is compared without its
// parameters and whatever the case of its letters (an SVG drawing named .png would show nothing).
std::string_view image_ext(std::string_view media_type) {
  const std::string type = lower_unicode(trim_ws(media_type.substr(0, media_type.find(';'))));
  if (type == "image/jpeg" || type == "image/jpg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/webp") return "webp";
  if (type == "image/svg+xml") return "svg";
  return "png";
}

class Walker {
 public:
  explicit Walker(ReaderContext& ctx) : ctx_(ctx) {}

  void blocks(const GumboNode* node, std::vector<Block>& out, std::size_t depth) {
    if (is_text(node)) {
      const std::string text = utf8_of(node->v.text.text);
      std::string_view trimmed = trim_ws(text);
      if (!trimmed.empty()) out.push_back(Block::paragraph({Inline::make_text(std::string(trimmed))}));
      return;
    }
    if (!is_element(node)) return;
    if (depth > kMaxDepth) {
      ctx_.dropped.push_back(DroppedKind::unsupported_construct);
      return;
    }
    const std::string_view name = tag_name(node);
    if (name == "p") {
      auto inl = inlines(node, depth);
      if (!inl.empty()) out.push_back(Block::paragraph(std::move(inl)));
    } else if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      auto inl = inlines(node, depth);
      if (!inl.empty()) out.push_back(Block::heading(static_cast<std::uint8_t>(name[1] - '0'), std::move(inl)));
    } else if (name == "ul" || name == "ol") {
      auto items = list_items(node, depth);
      if (!items.empty()) out.push_back(Block::list(name == "ol", std::move(items)));
    } else if (name == "blockquote") {
      std::vector<Block> inner;
      each_child(node, [&](const GumboNode* child) { blocks(child, inner, depth + 1); });
      if (!inner.empty()) out.push_back(Block::quote(std::move(inner)));
    } else if (name == "hr") {
      out.push_back(Block::rule());
    } else if (name == "br") {
    } else if (name == "img") {
      if (auto img = image(node)) out.push_back(Block::image(std::move(img->text), std::move(img->alt)));
    } else if (name == "a" || name == "b" || name == "i" || name == "s" || name == "em" || name == "del" ||
               name == "span" || name == "strong" || name == "strike") {
      out.push_back(Block::paragraph({inline_element(node, depth)}));
    } else if (name == "html" || name == "body" || name == "main" || name == "div" || name == "section" ||
               name == "article") {
      each_child(node, [&](const GumboNode* child) { blocks(child, out, depth + 1); });
    } else if (name == "head" || name == "meta" || name == "link" || name == "style" || name == "title" ||
               name == "script") {
    } else {
      ctx_.dropped.push_back(DroppedKind::unsupported_construct);
      each_child(node, [&](const GumboNode* child) { blocks(child, out, depth + 1); });
    }
  }

 private:
  std::vector<Inline> inlines(const GumboNode* node, std::size_t depth) {
    std::vector<Inline> out;
    const bool outer = std::exchange(after_block_, false);
    each_child(node, [&](const GumboNode* child) { inline_walk(child, out, depth + 1); });
    after_block_ = outer;
    return out;
  }

  // A block read among inlines (divs in a list item, paragraphs in a bold run or a link) starts
  // and ends a line: run together, the last word of one and the first of the next would fuse.
  static bool is_block_element(std::string_view name) {
    static constexpr std::string_view blocks[] = {
        "address", "article", "aside", "blockquote", "dd", "div", "dl", "dt", "figcaption", "figure",
        "footer", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "li", "main", "nav", "ol",
        "p", "pre", "section", "table", "td", "th", "tr", "ul"};
    return std::find(std::begin(blocks), std::end(blocks), name) != std::end(blocks);
  }

  static void break_line(std::vector<Inline>& out) {
    if (out.empty()) return;
    const Inline& last = out.back();
    if (last.kind == Inline::Kind::text) {
      const std::size_t nl = last.text.rfind('\n');
      if (nl != std::string::npos && last.text.find_first_not_of(" \t", nl + 1) == std::string::npos) return;
    }
    out.push_back(Inline::make_text("\n"));
  }

  void inline_walk(const GumboNode* node, std::vector<Inline>& out, std::size_t depth) {
    if (is_text(node)) {
      std::string text = utf8_of(node->v.text.text);
      if (text.empty()) return;
      // The white space between blocks in pretty-printed HTML neither needs nor ends a line.
      const bool blank = trim_ws(text).empty();
      if (after_block_ && !blank) break_line(out);
      if (!blank) after_block_ = false;
      out.push_back(Inline::make_text(std::move(text)));
      return;
    }
    if (!is_element(node)) return;
    if (is_block_element(tag_name(node))) {
      break_line(out);
      inline_element_walk(node, out, depth);
      after_block_ = true;
      return;
    }
    if (after_block_ && tag_name(node) != "br") break_line(out);
    after_block_ = false;
    inline_element_walk(node, out, depth);
  }

  void inline_element_walk(const GumboNode* node, std::vector<Inline>& out, std::size_t depth) {
    if (depth > kMaxDepth) {
      ctx_.dropped.push_back(DroppedKind::unsupported_construct);
      return;
    }
    const std::string_view name = tag_name(node);
    if (name == "br") {
      out.push_back(Inline::make_text("\n"));
    } else if (name == "img") {
      if (auto img = image(node)) out.push_back(std::move(*img));
    } else if (name == "style" || name == "script") {
    } else {
      out.push_back(inline_element(node, depth));
    }
  }

  Inline inline_element(const GumboNode* node, std::size_t depth) {
    const std::string_view name = tag_name(node);
    std::vector<Inline> children = inlines(node, depth);
    if (name == "a") return Inline::link(std::string(attribute(node, "href").value_or("")), std::move(children));
    if (name == "b" || name == "strong") return Inline::wrap(Inline::Kind::strong, std::move(children));
    if (name == "i" || name == "em") return Inline::wrap(Inline::Kind::emphasis, std::move(children));
    if (name == "s" || name == "del" || name == "strike") return Inline::wrap(Inline::Kind::strike, std::move(children));
    if (children.size() == 1) return std::move(children.front());
    std::string text;
    for (const Inline& child : children) text += plain_text(child);
    return Inline::make_text(std::move(text));
  }

  std::vector<ListItem> list_items(const GumboNode* list, std::size_t depth) {
    std::vector<ListItem> items;
    each_child(list, [&](const GumboNode* li) {
      if (!is_element(li) || tag_name(li) != "li") return;
      ListItem item;
      std::vector<Inline> pending;
      after_block_ = false;
      auto close = [&] {
        if (!pending.empty()) item.blocks.push_back(Block::paragraph(std::exchange(pending, {})));
      };
      each_child(li, [&](const GumboNode* child) {
        const std::string_view name = is_element(child) ? tag_name(child) : std::string_view();
        if (name == "p" || name == "ul" || name == "ol") {
          close();
          blocks(child, item.blocks, depth + 2);
        } else {
          inline_walk(child, pending, depth + 2);
        }
      });
      close();
      items.push_back(std::move(item));
    });
    return items;
  }

  std::optional<Inline> image(const GumboNode* node) {
    const std::optional<std::string> attr = attribute(node, "src");
    if (!attr) return std::nullopt;
    const std::string_view src = *attr;
    std::string alt(attribute(node, "alt").value_or(""));
    if (src.size() > 4 && src.starts_with("data:")) {
      const std::size_t comma = src.find(',', 5);
      if (comma == std::string_view::npos) return std::nullopt;
      const std::string_view meta = src.substr(5, comma - 5);
      if (meta.size() >= 7 && meta.ends_with(";base64")) {
        auto data = decode_base64(src.substr(comma + 1));
        if (!data) return std::nullopt;
        std::string token = image_token(ctx_.next_image++);
        ctx_.images.push_back(
            ExtractedImage{token, std::move(*data), std::string(image_ext(meta.substr(0, meta.size() - 7)))});
        return Inline::image(std::move(token), std::move(alt));
      }
    }
    return Inline::image(std::string(src), std::move(alt));
  }

  ReaderContext& ctx_;
  bool after_block_ = false;  // the last inline read came from a block element
};

struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

}  // namespace

std::expected<ConvertedDoc, ConvertError> html_to_document(std::string_view bytes) {
  const std::string text = util_io::utf8_lossy(bytes);
  // The parse errors are never read, and each one keeps a copy of the open elements: a page
  // that never closes its elements would take gigabytes to record them.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  std::unique_ptr<GumboOutput, OutputDeleter> output(gumbo_parse_with_options(&options, text.data(), text.size()));
  if (!output) return std::unexpected(ConvertError::empty());
  ReaderContext ctx;
  Walker walker(ctx);
  std::vector<Block> blocks;
  each_child(output->document, [&](const GumboNode* child) { walker.blocks(child, blocks, 0); });
  return finish_document(std::move(blocks), ctx);
}

}  // namespace velmora::import_service
