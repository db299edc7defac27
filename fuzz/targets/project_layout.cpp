// project.json reading: any bytes either parse or fail with a positioned error, and a layout
// that was read can be written, and reads back to the same text.
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/project-model/layout.hpp"

using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = velmora::project_model::parse_project_layout(bytes);
  if (!first) {
    (void)first.error().message();
    return 0;
  }
  std::string text;
  check(velmora::project_model::write_project_layout_json(*first, text).has_value(), "a layout that was read cannot be written");
  auto second = velmora::project_model::parse_project_layout(text);
  check(second.has_value(), "a written layout does not parse again");
  check(*second == *first, "the layout changed across a save");
  std::string again;
  check(velmora::project_model::write_project_layout_json(*second, again).has_value(), "a reread layout cannot be written");
  check(again == text, "the layout text changed across a save");
  return 0;
}
