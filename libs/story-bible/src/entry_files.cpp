/*
 * Decides where a new entry goes and what it is called, and stores the pictures of an imported
 * document. Folder and file names are worked out on strings alone; whether a name is in use is
 * asked through the caller's callback. For an import, the pictures are written first, because the
 * list of tokens and paths that this returns is what the token replacement then needs to rewrite
 * the markdown.
 */
#include "velmora/story-bible/entry_files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::story_bible {

namespace fs = std::filesystem;

namespace {

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The extension becomes part of a file name, so separators and dots must not get through: "../x"
// fails here and is stored as "bin".
bool storable_ext(std::string_view ext) {
  if (ext.empty() || ext.size() > 10) return false;
  return std::all_of(ext.begin(), ext.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

std::expected<std::string, std::string> entry_parent_folder(const std::optional<std::string>& parent) {
  const std::string bible(binder_model::bible_folder_name);
  if (!parent || blank(*parent)) return bible;
  std::string path = *parent;
  // Backslashes are turned first, so that the checks below see one separator: "..\StoryBible"
  // splits into ".." and "StoryBible" and is refused.
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.starts_with('/')) path.erase(0, 1);
  const auto refused = std::unexpected(std::string(kOutsideBible));
  // A second leading slash has to be caught here, because the loop drops empty components and
  // would otherwise accept "//StoryBible".
  if (path.starts_with('/')) return refused;
  std::vector<std::string_view> components;
  // The components are views into path, so path must not change until out has been built.
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    // The last component has no slash after it. Without this case, npos + 1 would wrap to 0 and
    // the loop would never end.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty()) continue;
    if (component == "." || component == "..") return refused;
    components.push_back(component);
  }
  // Whole components are compared, case included, so "StoryBibleX/a" and "storybible" are both
  // refused where a prefix test would let the first one in.
  if (components.empty() || components.front() != bible) return refused;
  std::string out;
  for (std::string_view component : components) {
    if (!out.empty()) out += '/';
    out += component;
  }
  return out;
}

std::string entry_file_name(std::string_view title, const std::function<bool(const std::string&)>& taken) {
  const std::string stem = binder_model::sanitize_file_name(title);
  if (binder_model::is_storable_file_name(stem)) {
    std::string name = stem + ".md";
    if (!taken(name)) return name;
    // With every name in use, the callback runs 9999 times: once for the plain name and 9998 times
    // here.
    for (int n = 2; n <= 9999; ++n) {
      name = fmt::format("{}-{}.md", stem, n);
      if (!taken(name)) return name;
    }
  }
  return util_io::new_ulid() + ".md";
}

std::string import_title(std::string_view filename) {
  const std::size_t slash = filename.rfind('/');
  std::string_view name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) name = name.substr(0, dot);
  return std::string(name);
}

std::expected<std::vector<StoredAsset>, std::string> write_import_assets(
    const fs::path& root, const std::vector<import_service::ExtractedImage>& images) {
  std::vector<StoredAsset> stored;
  // Returning early keeps an import without pictures from creating an empty assets folder.
  if (images.empty()) return stored;
  const std::string folder_rel = std::string(binder_model::bible_folder_name) + "/assets";
  const fs::path folder = project_manager::node_path(root, folder_rel);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  for (const import_service::ExtractedImage& image : images) {
    const std::string name = fmt::format("{}.{}", util_io::new_ulid(), storable_ext(image.ext) ? image.ext : "bin");
    const fs::path file = folder / name;
    if (auto written = util_io::write_atomic(file, image.data); !written) {
      // The caller gets only the error text, not the list of pictures stored before the failure.
      return std::unexpected(written.error().error.message());
    }
    stored.push_back(StoredAsset{image.token, binder_model::normalize_rel_path(root, file)});
  }
  return stored;
}

std::string replace_asset_tokens(std::string markdown, const std::vector<StoredAsset>& assets) {
  for (const StoredAsset& asset : assets) {
    // An empty token matches at every position, so the loop below would insert paths without end.
    if (asset.token.empty()) continue;
    std::size_t at = 0;
    while ((at = markdown.find(asset.token, at)) != std::string::npos) {
      markdown.replace(at, asset.token.size(), asset.rel_path);
      // Stepping over the inserted path keeps this token from being searched for inside its own
      // replacement.
      at += asset.rel_path.size();
    }
  }
  return markdown;
}

}  // namespace velmora::story_bible
