// RTF to Markdown never fails and always gives UTF-8 without empty paragraphs at its ends.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/rtf.hpp"
#include "velmora/util-io/utf8.hpp"

using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string out = velmora::import_service::rtf_to_markdown(bytes);
  check(velmora::util_io::is_valid_utf8(out), "the Markdown is not UTF-8");
  check(!out.starts_with("\n") && !out.ends_with("\n\n"), "an empty paragraph survived");
  return 0;
}
