#include "watcher_react_files.hpp"

#include "velmora/util-io/utf8.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string_view>
#include <system_error>

namespace velmora::command_api::watcher_react_detail {
namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

bool can_examine(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rbe"), &std::fclose);
  if (!file) return std::unexpected(errno_text(errno));
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, got);
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) return std::unexpected(errno_text(errno));
      break;
    }
  }
  if (!util_io::is_valid_utf8(bytes)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

}  // namespace velmora::command_api::watcher_react_detail
