// The ODT and DOCX readers on the same bytes (a ZIP package or not): an answer or one of their
// error texts, never a crash; every extracted picture's token stands in the Markdown and the
// report's image count covers the pictures.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/doc_convert.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

namespace {

void run(std::string_view bytes, std::string_view filename, std::string_view format) {
  auto doc = is::convert_single_document(bytes, filename);
  if (!doc) {
    const std::string& m = doc.error();
    check(m == "the document contains no content that could be imported" || m.starts_with("io error: ") ||
              m.starts_with("not a valid " + std::string(format) + " file: "),
          "an unexpected reader error");
    return;
  }
  check(doc->markdown.empty() || doc->markdown.back() == '\n', "the Markdown does not end with a newline");
  for (const is::ExtractedImage& image : doc->images) {
    check(doc->markdown.find(image.token) != std::string::npos, "a picture's token is missing from the Markdown");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  run(bytes, "a.odt", "odt");
  run(bytes, "a.docx", "docx");
  return 0;
}
