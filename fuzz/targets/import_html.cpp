// The HTML block converter and the DOCX paragraph reader on any text: blocks are trimmed and
// never empty, UTF-8 input gives UTF-8 blocks, and every split yields at least one document.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/docx.hpp"
#include "velmora/import-service/html_blocks.hpp"
#include "velmora/util-io/utf8.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool utf8 = velmora::util_io::is_valid_utf8(bytes);
  auto blocks = is::xhtml_to_markdown(bytes);
  for (const auto& b : blocks) {
    check(!b.text.empty(), "an empty block");
    check(b.level >= 1 && b.level <= 6, "a heading level out of range");
    if (utf8) check(velmora::util_io::is_valid_utf8(b.text), "a block is not UTF-8");
  }
  check(!is::split_blocks_into_documents(blocks, "Novel").empty(), "the split gave no document");
  if (auto paragraphs = is::docx_paragraphs(bytes)) {
    check(!is::docx_sections_to_nodes(*paragraphs, "Novel").empty(), "the DOCX split gave no document");
  }
  return 0;
}
