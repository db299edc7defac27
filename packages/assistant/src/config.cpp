#include "velmora/assistant/config.hpp"

#include <fmt/format.h>

namespace velmora::assistant {

std::string ollama_archive_name() { return fmt::format(fmt::runtime(kOllamaArchiveFormat), kOllamaReleaseTag); }

std::string ollama_download_url(std::string_view base) {
  return fmt::format("{}/{}/{}", base, kOllamaReleaseTag, ollama_archive_name());
}

std::optional<std::string> normalized_server_base(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  std::size_t scheme = 0;
  if (text.starts_with("http://")) {
    scheme = 7;
  } else if (text.starts_with("https://")) {
    scheme = 8;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(scheme);
  if (rest.empty() || rest.front() == '/') return std::nullopt;
  for (const char c : text) {
    // No user part, query, fragment, white space or control bytes: the address is joined with
    // the API paths and nothing else.
    if (c == '@' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  }
  return std::string(text);
}

}  // namespace velmora::assistant
