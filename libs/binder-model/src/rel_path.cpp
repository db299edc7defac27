#include "velmora/binder-model/rel_path.hpp"

#include <string_view>
#include <vector>

#include "velmora/util-io/utf8.hpp"

namespace velmora::binder_model {

namespace {

// The path's components by POSIX rules: separators collapse, a trailing one is ignored, a
// leading one is the root component "/", "." is kept only as the very first component of a
// relative path, and ".." is always kept (it cannot be resolved without the file system).
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  if (text.starts_with('/')) {
    parts.emplace_back("/");
  }
  while (pos < text.size()) {
    std::size_t slash = text.find('/', pos);
    if (slash == std::string_view::npos) slash = text.size();
    const std::string_view part = text.substr(pos, slash - pos);
    if (!part.empty() && (part != "." || (pos == 0 && parts.empty()))) {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  return parts;
}

}  // namespace

std::string normalize_rel_path(const std::filesystem::path& base,
                               const std::filesystem::path& path) {
  const std::vector<std::string_view> base_parts = components(base.native());
  std::vector<std::string_view> parts = components(path.native());

  bool under_base = base_parts.size() <= parts.size();
  for (std::size_t i = 0; under_base && i < base_parts.size(); ++i) {
    under_base = base_parts[i] == parts[i];
  }
  const std::size_t skip = under_base ? base_parts.size() : 0;

  std::string text;
  for (std::size_t i = skip; i < parts.size(); ++i) {
    if (i > skip) text.push_back('/');
    text.append(util_io::utf8_lossy(parts[i]));
  }
  return text;
}

}  // namespace velmora::binder_model
