// Front matter reading: any bytes either parse or fail with an error value, and what parses
// survives a save and a second reading (serialising again gives the same text). A save drops
// the body's leading line feeds and ends a non-empty body with one; nothing else may change.
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/document-io/document.hpp"

using velmora::fuzz::check;
namespace dio = velmora::document_io;

namespace {

std::string saved_body(std::string_view body) {
  while (body.starts_with('\n')) body.remove_prefix(1);
  std::string out(body);
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = dio::parse_document_text(bytes);
  if (!first) {
    (void)first.error().message();
    return 0;
  }
  const std::string text = dio::serialize_document(first->meta, first->body);
  auto second = dio::parse_document_text(text);
  check(second.has_value(), "a serialised document does not parse again");
  check(second->body == saved_body(first->body), "the body changed across a save");
  check(dio::serialize_document(second->meta, second->body) == text,
        "the front matter changed across a save");
  return 0;
}
