/*
 * Reads and maintains the id of a project, which is stored in the name of an empty marker file in
 * the project folder. write_project_id_marker lists the folder, settles on one id if markers are
 * found, and creates a new one otherwise. The checks on names and ids are shared with the cache
 * code, which uses the id as a folder name.
 */
#include "velmora/project-manager/project_id.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "file_bytes.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

// Without dots and separators an id can be neither ".." nor a nested path: "a-1_B" passes, "a.b"
// does not. The ranges are spelled out so the locale has no say.
bool is_valid_project_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
  });
}

// The result is a view into `name` and lives no longer than it does. A bare prefix leaves an empty
// id, which is refused.
std::optional<std::string_view> project_id_of_marker_name(std::string_view name) {
  if (!name.starts_with(project_id_marker_prefix)) return std::nullopt;
  const std::string_view id = name.substr(project_id_marker_prefix.size());
  if (!is_valid_project_id(id)) return std::nullopt;
  return id;
}

std::optional<std::string> write_project_id_marker(const fs::path& root) {
  bool created = false;
  return write_project_id_marker(root, created);
}

std::optional<std::string> write_project_id_marker(const fs::path& root, bool& created) {
  created = false;
  std::vector<std::pair<std::string, fs::path>> markers;
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) {
    // Without a listing a marker may exist unseen; writing another would split the cache.
    util_io::log_warn(project_cache_log_target, "cloud-sync: could not list {}: {}",
                      root.string(), ec.message());
    return std::nullopt;
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // An id is ASCII, so a name with invalid UTF-8 can never pass the check below.
    const std::string name = it->path().filename().string();
    if (const auto id = project_id_of_marker_name(name)) markers.emplace_back(std::string(*id), it->path());
  }
  // A partial listing may have missed the smallest id, so it must neither pick a winner nor delete
  // the others.
  if (ec) {
    util_io::log_warn(project_cache_log_target, "cloud-sync: could not list {}: {}",
                      root.string(), ec.message());
    return std::nullopt;
  }

  if (!markers.empty()) {
    // The smallest id wins whatever order the listing has, so computers that see the same markers
    // agree: with B and A present, A stays and B is removed.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < markers.size(); ++i) {
      std::error_code rm;
      fs::remove(markers[i].second, rm);
      // A marker that stays behind does no harm to the result, since the next call sorts again and
      // picks the same id.
      if (rm) {
        util_io::log_warn(project_cache_log_target,
                          "cloud-sync: could not remove superseded project id marker {}: {}",
                          markers[i].second.string(), rm.message());
      }
    }
    return markers.front().first;
  }

  std::string id = util_io::new_ulid();
  if (auto err = detail::write_file_plain(project_id_marker_path(root, id), "")) {
    util_io::log_warn(project_cache_log_target, "cloud-sync: could not write project id marker: {}",
                      err.message());
    return std::nullopt;
  }
  created = true;
  return id;
}

}  // namespace velmora::project_manager
