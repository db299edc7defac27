// The single-document import's conversion: one file's bytes, chosen by the extension of its
// name, become a Markdown body, the pictures it carries (each behind a placeholder token in the
// body) and the import report. Readers of HTML (gumbo), ODT and DOCX (ZIP from memory through
// libarchive, our XML reader) build the document model; RTF goes through the project import's
// converter with its picture road. Pure: nothing is read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velmora/import-service/doc_model.hpp"

namespace velmora::import_service {

// What a reader left out, in the order met.
enum class DroppedKind : std::uint8_t { table, footnote, tracked_change, unsupported_image, unsupported_construct };
// "table", "footnote", "tracked change", "unsupported image", "unsupported construct".
std::string_view dropped_kind_name(DroppedKind kind);

struct ExtractedImage {
  std::string token;  // the placeholder standing for the image's path in the Markdown
  std::string data;   // the image file's bytes
  std::string ext;    // "png", "jpg", …
  bool operator==(const ExtractedImage&) const = default;
};

// "placeholder:{n}⟧" (U+27E7 closes it).
std::string image_token(std::size_t number);

struct ConvertedDoc {
  std::vector<Block> blocks;
  std::vector<ExtractedImage> images;
  std::vector<DroppedKind> dropped;
  BlockCounts counts;
};

struct ConvertError {
  enum class Kind { io, invalid, empty };
  Kind kind = Kind::empty;
  std::error_code io_error;  // io
  std::string format;        // invalid: "odt", "docx"
  std::string detail;        // invalid

  static ConvertError io(std::error_code ec) { return {Kind::io, ec, {}, {}}; }
  static ConvertError invalid(std::string format, std::string detail) {
    return {Kind::invalid, {}, std::move(format), std::move(detail)};
  }
  static ConvertError empty() { return {}; }

  // "io error: {}", "not a valid {} file: {}",
  // "the document contains no content that could be imported".
  std::string message() const;
};

// The readers. Each answers lifted blocks with their counts, or Empty when no block is left.
std::expected<ConvertedDoc, ConvertError> html_to_document(std::string_view bytes);
std::expected<ConvertedDoc, ConvertError> odt_to_markdown(std::string_view bytes);
std::expected<ConvertedDoc, ConvertError> docx_to_markdown(std::string_view bytes);

struct SingleDocument {
  std::string markdown;  // with the images' tokens in place of their paths
  std::vector<ExtractedImage> images;
  BlockCounts counts;
  std::vector<DroppedKind> dropped;
};

// The whole conversion of one file by its name's extension. The error is the message an
// import answers (kind invalid_input): "unsupported file format: .{}" or a ConvertError's.
std::expected<SingleDocument, std::string> convert_single_document(std::string_view bytes,
                                                                   std::string_view filename);

}  // namespace velmora::import_service
