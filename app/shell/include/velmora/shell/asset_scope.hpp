// The asset protocol's scope: the interface may load files only from the application-data
// folder's "backgrounds" (direct children) and "ambient-sounds" (children and grandchildren).
// The check runs on the canonical path, so ".." and links leading out are refused, and nothing
// outside the scope is read. Stateless once built; safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

namespace velmora::shell {

enum class AssetRefusal { forbidden = 403, not_found = 404 };

class AssetScope {
 public:
  // `data_dir`: the application-data folder ($APPDATA).
  explicit AssetScope(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  // The canonical path of a regular file inside the scope, or why it is refused: not_found for
  // a path that does not exist, forbidden for everything outside the scope.
  std::expected<std::filesystem::path, AssetRefusal> resolve(const std::filesystem::path& requested) const;

 private:
  std::filesystem::path data_dir_;
};

// The path of an asset URL's path part ("/" + percent-encoded absolute path); nothing when the
// encoding is broken or the result is not absolute.
std::expected<std::filesystem::path, AssetRefusal> asset_path_from_url_path(std::string_view url_path);

std::string percent_decode_or_empty(std::string_view text, bool& ok);

}  // namespace velmora::shell
