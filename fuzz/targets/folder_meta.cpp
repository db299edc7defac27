// .folder.json reading: any bytes either parse or fail with a positioned error, and metadata
// that was read can be written, and reads back to the same text.
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/project-model/folder_meta.hpp"

using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = velmora::project_model::parse_folder_meta(bytes);
  if (!first) {
    (void)first.error().message();
    return 0;
  }
  std::string text;
  check(velmora::project_model::write_folder_meta_json(*first, text).has_value(), "folder metadata that was read cannot be written");
  auto second = velmora::project_model::parse_folder_meta(text);
  check(second.has_value(), "written folder metadata does not parse again");
  check(*second == *first, "the folder metadata changed across a save");
  std::string again;
  check(velmora::project_model::write_folder_meta_json(*second, again).has_value(), "reread folder metadata cannot be written");
  check(again == text, "the folder metadata text changed across a save");
  return 0;
}
