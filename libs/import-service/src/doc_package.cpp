/*
 * Turns parts of a document package into inline nodes and assembles the finished document.
 * ReaderContext carries the state between calls: load_package_image adds pictures to it and may
 * set too_large, and finish_document then either refuses the document or moves the pictures and
 * dropped kinds out. Call finish_document last, since a successful call empties those two lists.
 */
#include "doc_package.hpp"

#include "text_util.hpp"
#include "velmora/import-service/zip_reader.hpp"

namespace velmora::import_service {

std::optional<std::string> find_attribute(const XmlEvent& element, std::string_view local) {
  for (const XmlAttribute& a : element.attributes) {
    if (xml_local_name(a.key) != local) continue;
    auto decoded = decode_xml_text(a.value, true);
    // The first match decides: a value that does not decode ends the search, even if a later
    // attribute has the same local name.
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  return std::nullopt;
}

std::optional<Inline> load_package_image(const MemoryZip& zip, const std::string& part, ReaderContext& ctx) {
  if (ctx.too_large) return std::nullopt;
  auto data = zip.read(part);
  if (!data || !*data) {
    // A picture refused by its size cost its inflation all the same.
    if (!data && data.error() == kEntryTooLarge) ctx.too_large = true;
    return std::nullopt;
  }
  ctx.image_bytes += (**data).size();
  if (ctx.image_bytes > kMaxZipEntryBytes) {
    ctx.too_large = true;
    return std::nullopt;
  }
  const std::size_t dot = part.rfind('.');
  // Without a dot the whole part name serves as the extension; "media/a.PNG" gives "png".
  std::string ext = lower_unicode(dot == std::string::npos ? std::string_view(part) : std::string_view(part).substr(dot + 1));
  std::string token = image_token(ctx.next_image++);
  ctx.images.push_back(ExtractedImage{token, std::move(**data), std::move(ext)});
  return Inline::image(std::move(token), "");
}

Inline formatted_run(std::string text, const TextFormat& format) {
  Inline node = Inline::make_text(std::move(text));
  if (format.strike) node = Inline::wrap(Inline::Kind::strike, {std::move(node)});
  if (format.italic) node = Inline::wrap(Inline::Kind::emphasis, {std::move(node)});
  if (format.bold) node = Inline::wrap(Inline::Kind::strong, {std::move(node)});
  return node;
}

std::expected<ConvertedDoc, ConvertError> finish_document(std::vector<Block> blocks, ReaderContext& ctx) {
  // Tested before emptiness, so a document left without blocks by a refused picture is reported as
  // too large, not empty.
  if (ctx.too_large) return std::unexpected(ConvertError::io(std::make_error_code(std::errc::file_too_large)));
  if (blocks.empty()) return std::unexpected(ConvertError::empty());
  ConvertedDoc doc;
  doc.blocks = lift_images(std::move(blocks));
  doc.counts = count_blocks(doc.blocks);
  doc.images = std::move(ctx.images);
  doc.dropped = std::move(ctx.dropped);
  return doc;
}

}  // namespace velmora::import_service
