// settings.json reading: any bytes either parse or fail with a positioned error, and settings
// that were read can be written, and read back to the same text.
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "velmora/project-model/settings.hpp"

using velmora::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto first = velmora::project_model::parse_project_settings(bytes);
  if (!first) {
    (void)first.error().message();
    return 0;
  }
  std::string text;
  check(velmora::project_model::write_project_settings_json(*first, text).has_value(), "settings that were read cannot be written");
  auto second = velmora::project_model::parse_project_settings(text);
  check(second.has_value(), "written settings do not parse again");
  check(*second == *first, "the settings changed across a save");
  std::string again;
  check(velmora::project_model::write_project_settings_json(*second, again).has_value(), "reread settings cannot be written");
  check(again == text, "the settings text changed across a save");
  return 0;
}
