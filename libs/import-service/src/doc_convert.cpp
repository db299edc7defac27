#include "velmora/import-service/doc_convert.hpp"

#include <fmt/format.h>

#include "text_util.hpp"
#include "velmora/import-service/rtf.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

std::string_view dropped_kind_name(DroppedKind kind) {
  switch (kind) {
    case DroppedKind::table: return "table";
    case DroppedKind::footnote: return "footnote";
    case DroppedKind::tracked_change: return "tracked change";
    case DroppedKind::unsupported_image: return "unsupported image";
    case DroppedKind::unsupported_construct: return "unsupported construct";
  }
  return "unsupported construct";
}

std::string image_token(std::size_t number) { return fmt::format("placeholder:{}\u27E7", number); }

std::string ConvertError::message() const {
  switch (kind) {
    case Kind::io: return fmt::format("io error: {}", io_error.message());
    case Kind::invalid: return fmt::format("not a valid {} file: {}", format, detail);
    case Kind::empty: return "the document contains no content that could be imported";
  }
  return {};
}

namespace {

// A picture whose inline the reader flattened away (an image inside a span that became plain
// text, one outside any paragraph) has no token left in the body: it is not carried over, so
// no asset is stored that the entry never shows.
SingleDocument from_converted(ConvertedDoc doc) {
  std::string markdown = emit_markdown(doc.blocks);
  std::erase_if(doc.images, [&](const ExtractedImage& image) { return markdown.find(image.token) == std::string::npos; });
  return SingleDocument{std::move(markdown), std::move(doc.images), doc.counts, std::move(doc.dropped)};
}

std::expected<SingleDocument, std::string> from_reader(std::expected<ConvertedDoc, ConvertError> doc) {
  if (!doc) return std::unexpected(doc.error().message());
  return from_converted(std::move(*doc));
}

std::expected<SingleDocument, std::string> from_rtf(std::string_view bytes) {
  RtfWithPictures rtf = rtf_to_markdown_with_pictures(bytes);
  if (trim_ws(rtf.markdown).empty() && rtf.pictures.empty()) return std::unexpected(ConvertError::empty().message());
  SingleDocument doc;
  std::size_t start = 0;
  while (start <= rtf.markdown.size()) {
    std::size_t end = rtf.markdown.find("\n\n", start);
    if (end == std::string::npos) end = rtf.markdown.size();
    if (!trim_ws(std::string_view(rtf.markdown).substr(start, end - start)).empty()) ++doc.counts.paragraphs;
    start = end + 2;
  }
  doc.counts.images = rtf.pictures.size();
  doc.dropped.assign(rtf.unsupported_pictures, DroppedKind::unsupported_image);
  doc.markdown = std::move(rtf.markdown);
  doc.images = std::move(rtf.pictures);
  return doc;
}

}  // namespace

std::expected<SingleDocument, std::string> convert_single_document(std::string_view bytes,
                                                                   std::string_view filename) {
  const std::size_t dot = filename.rfind('.');
  const std::string ext = lower_unicode(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  if (ext == "md" || ext == "txt" || ext == "htm" || ext == "html" || ext == "rtf") {
    // An editor's byte-order mark is the encoding's signature, not text: kept, it would stand
    // before the first line and keep a heading there from being one.
    bytes = util_io::without_byte_order_mark(bytes);
  }
  if (ext == "md" || ext == "txt") {
    std::string text = util_io::utf8_lossy(bytes);
    if (trim_ws(text).empty()) return std::unexpected(ConvertError::empty().message());
    return SingleDocument{std::move(text), {}, {}, {}};
  }
  if (ext == "htm" || ext == "html") return from_reader(html_to_document(bytes));
  if (ext == "odt") return from_reader(odt_to_markdown(bytes));
  if (ext == "docx") return from_reader(docx_to_markdown(bytes));
  if (ext == "rtf") return from_rtf(bytes);
  return std::unexpected(fmt::format("unsupported file format: .{}", ext));
}

}  // namespace velmora::import_service
