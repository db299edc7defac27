// The import readers' XML tokenizer, strict and lax: any bytes end in eof or an error, every
// call moves forward, and element events carry a name.
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/import-service/xml_reader.hpp"

using velmora::fuzz::check;
namespace is = velmora::import_service;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool strict : {true, false}) {
    is::XmlReader reader(bytes, is::XmlOptions{strict});
    std::size_t events = 0;
    while (true) {
      auto e = reader.next();
      if (!e || e->kind == is::XmlEventKind::eof) break;
      check(++events <= size + 1, "the tokenizer does not move forward");
      if (e->kind != is::XmlEventKind::text) check(!e->name.empty(), "an element event without a name");
    }
  }
  return 0;
}
