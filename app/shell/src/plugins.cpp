/*
 * Decides what may be opened or read on request. opener_may_open() accepts web and mail addresses
 * and existing local files or folders; read_in_fs_scope() reads a file only after
 * fs_scope_allows() finds it among the picked files or under an allowed folder. A requested path
 * that cannot be resolved is refused.
 */
#include "velmora/shell/plugins.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <utility>

#include "velmora/util-io/file_read.hpp"

namespace velmora::shell {

namespace {

// Only text is lowered, so prefix must already be lowercase. The cast matters because tolower is
// undefined for negative char values.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Compares whole path components, so "/a/bc" is not inside "/a/b", though a plain string prefix
// test would say it is. A folder counts as inside itself.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

}  // namespace

bool opener_may_open(std::string_view target) {
  if (target.empty() || std::any_of(target.begin(), target.end(), [](unsigned char c) { return c < 0x20; })) {
    return false;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (starts_with_ci(target, scheme) && target.size() > scheme.size()) return true;
  }
  if (starts_with_ci(target, "mailto:") && target.size() > 7) return true;
  std::filesystem::path path{std::string(target)};
  if (!path.is_absolute()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && (std::filesystem::is_regular_file(status) || std::filesystem::is_directory(status));
}

bool fs_scope_allows(const std::filesystem::path& path, const std::set<std::filesystem::path>& picked,
                     const std::vector<std::filesystem::path>& folders) {
  std::error_code ec;
  // Resolves symbolic links and ".." for as much of the path as exists, so with ordinary folders
  // "/a/../b" is judged as "/b" and not as something under "/a".
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec || !canonical.is_absolute()) return false;
  for (const auto& file : picked) {
    auto c = std::filesystem::weakly_canonical(file, ec);
    // An entry that cannot be resolved is passed over, and the search goes on.
    if (!ec && c == canonical) return true;
  }
  for (const auto& folder : folders) {
    auto c = std::filesystem::weakly_canonical(folder, ec);
    if (!ec && inside(c, canonical)) return true;
  }
  return false;
}

std::expected<std::string, std::string> read_in_fs_scope(const std::filesystem::path& path,
                                                          const std::set<std::filesystem::path>& picked,
                                                          const std::vector<std::filesystem::path>& folders) {
  if (!fs_scope_allows(path, picked, folders)) return std::unexpected("forbidden path: " + path.string());
  // The system's read: a folder or a failing disk is an error here, where a stream would
  // throw from inside the window's message handler or hand back what it got so far.
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::unexpected("could not read " + path.string());
  return std::move(*bytes);
}

}  // namespace velmora::shell
