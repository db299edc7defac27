// The emphasis stylesheet reader on any bytes: the sheet text, then after a NUL a class
// attribute to match. Never a crash; reading the same sheet twice gives the same answer as once
// (a later equal rule changes nothing); an inline style of the same bytes parses too.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/css_emphasis.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto nul = bytes.find('\0');
  const std::string_view css = bytes.substr(0, nul);
  const std::string_view classes = nul == std::string_view::npos ? std::string_view("a b c") : bytes.substr(nul + 1);
  is::EmphasisSheet once;
  once.add(css);
  is::EmphasisSheet twice;
  twice.add(css);
  twice.add(css);
  for (std::string_view element : {"span", "p", "h1"}) {
    check(once.match(element, classes) == twice.match(element, classes), "a sheet read twice answers differently");
  }
  (void)is::parse_emphasis_declarations(css);
  return 0;
}
