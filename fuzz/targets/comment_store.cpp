// Comment store reading: any bytes either parse or fail with a positioned error, and a store
// that was read can be rendered, and reads back to the same comments.
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/command-api/comments.hpp"

using velmora::fuzz::check;
namespace capi = velmora::command_api;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = capi::parse_comment_store(bytes);
  if (!first) {
    (void)first.error().message();
    return 0;
  }
  auto text = capi::render_comment_store(first->comments);
  check(text.has_value(), "a store that was read cannot be rendered");
  auto second = capi::parse_comment_store(*text);
  check(second.has_value(), "a rendered store does not parse again");
  check(*second == *first, "the comments changed across a save");
  auto again = capi::render_comment_store(second->comments);
  check(again.has_value() && *again == *text, "the store text changed across a save");
  return 0;
}
