/*
 * Turns the URL path of an asset request into an absolute file path and decides whether that file
 * may be served from the data folder. asset_path_from_url_path only decodes and checks the form;
 * AssetScope::resolve alone holds a path against the permitted folders and the disk.
 */
#include "velmora/shell/asset_scope.hpp"

#include <string>
#include <system_error>

namespace velmora::shell {

namespace {

namespace fs = std::filesystem;

// The parts of `path` below `base`, or -1 when it is not strictly below.
int depth_below(const fs::path& base, const fs::path& path) {
  // Compares whole path parts, so "/d/backgrounds2/a.png" is not below "/d/backgrounds", while
  // "/d/backgrounds/a.png" gives 1. Both paths must already be normalised, as ".." counts as a
  // plain part here.
  auto b = base.begin();
  auto p = path.begin();
  for (; b != base.end(); ++b, ++p) {
    if (p == path.end() || *p != *b) return -1;
  }
  int depth = 0;
  for (; p != path.end(); ++p) ++depth;
  return depth == 0 ? -1 : depth;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_or_empty(std::string_view text, bool& ok) {
  std::string out;
  out.reserve(text.size());
  ok = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must be there: in "%4", i + 2 reaches the size, 2, and the whole text is
    // refused.
    if (i + 2 >= text.size()) {
      ok = false;
      return {};
    }
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) {
      ok = false;
      return {};
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // A NUL would cut the path short in every system call.
  if (out.find('\0') != std::string::npos) ok = false;
  return out;
}

// The first "/" belongs to the URL, the file's own follows it: "/%2Fd%2Fa.png" gives "/d/a.png",
// but "/d/a.png" leaves the relative "d/a.png" and is forbidden.
std::expected<fs::path, AssetRefusal> asset_path_from_url_path(std::string_view url_path) {
  if (url_path.empty() || url_path.front() != '/') return std::unexpected(AssetRefusal::forbidden);
  url_path.remove_prefix(1);
  bool ok = false;
  std::string decoded = percent_decode_or_empty(url_path, ok);
  if (!ok) return std::unexpected(AssetRefusal::forbidden);
  fs::path path(decoded);
  if (!path.is_absolute()) return std::unexpected(AssetRefusal::forbidden);
  return path;
}

std::expected<fs::path, AssetRefusal> AssetScope::resolve(const fs::path& requested) const {
  if (!requested.is_absolute()) return std::unexpected(AssetRefusal::forbidden);
  std::error_code ec;
  fs::path base = fs::weakly_canonical(data_dir_, ec);
  if (ec) return std::unexpected(AssetRefusal::forbidden);
  // The lexical form is checked first so that a request naming an outside path is refused
  // without touching it.
  fs::path lexical = requested.lexically_normal();
  auto in_scope = [&](const fs::path& path) {
    if (int d = depth_below(base / "backgrounds", path); d == 1) return true;
    if (int d = depth_below(base / "ambient-sounds", path); d == 1 || d == 2) return true;
    return false;
  };
  // Links in the parent are resolved to match the canonical base; the last part stays as named.
  fs::path lexical_base_form = fs::weakly_canonical(lexical.parent_path(), ec) / lexical.filename();
  if (ec || !in_scope(lexical_base_form)) return std::unexpected(AssetRefusal::forbidden);
  fs::path canonical = fs::canonical(requested, ec);
  if (ec) return std::unexpected(AssetRefusal::not_found);
  // A link inside "backgrounds" that points elsewhere passes the first check and is stopped here.
  if (!in_scope(canonical)) return std::unexpected(AssetRefusal::forbidden);
  if (!fs::is_regular_file(canonical, ec)) return std::unexpected(AssetRefusal::not_found);
  return canonical;
}

}  // namespace velmora::shell
