// The single-document HTML reader on any bytes: an answer or the empty-content error, never a
// crash; the Markdown is UTF-8, ends with exactly one newline, and holds every extracted
// picture's token.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/doc_convert.hpp"
#include "velmora/util-io/utf8.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = is::convert_single_document(bytes, "page.html");
  if (!doc) {
    check(doc.error() == "the document contains no content that could be imported", "an unexpected HTML error");
    return 0;
  }
  check(velmora::util_io::is_valid_utf8(doc->markdown), "the Markdown is not UTF-8");
  check(doc->markdown.empty() || (doc->markdown.back() == '\n' &&
                                  (doc->markdown.size() < 2 || doc->markdown[doc->markdown.size() - 2] != '\n')),
        "the Markdown does not end with exactly one newline");
  for (const is::ExtractedImage& image : doc->images) {
    check(doc->markdown.find(image.token) != std::string::npos, "a picture's token is missing from the Markdown");
  }
  return 0;
}
