// What the ODT and DOCX readers share: the reader context (pictures, placeholder counter,
// dropped kinds), attributes by local name, pictures loaded from the package, and runs wrapped
// by their format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/import-service/doc_convert.hpp"
#include "velmora/import-service/xml_reader.hpp"
#include "zip_memory.hpp"

namespace velmora::import_service {

struct ReaderContext {
  std::vector<ExtractedImage> images;
  std::vector<DroppedKind> dropped;
  std::size_t next_image = 0;
  // Every drawing reads its picture again: the pictures of one document are bounded together
  // as one package entry is, and past that the document is refused as too large.
  std::uint64_t image_bytes = 0;
  bool too_large = false;
};

struct TextFormat {
  bool bold = false, italic = false, strike = false;
};

// The decoded value of the first attribute whose local name is `local`; none when missing or
// when its references do not decode.
std::optional<std::string> find_attribute(const XmlEvent& element, std::string_view local);

// The package part as an Image inline behind a new token; none when the part is missing or does
// not read (nothing is recorded then).
std::optional<Inline> load_package_image(const MemoryZip& zip, const std::string& part, ReaderContext& ctx);

// Text wrapped in Strike, then Emphasis, then Strong as the format has them.
Inline formatted_run(std::string text, const TextFormat& format);

// The lifted blocks with their counts, or Empty.
std::expected<ConvertedDoc, ConvertError> finish_document(std::vector<Block> blocks, ReaderContext& ctx);

}  // namespace velmora::import_service
