/*
 * Locates the tour's demo project and deletes it on request. Deletion is refused with a message
 * unless the resolved path lies within the tour folder.
 */
#include "velmora/app/tour_demo.hpp"

#include <system_error>
#include <vector>

#include "velmora/app/text.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// canonical fails on a path that does not exist, and the path is then compared as given.
fs::path canonical_or_unchanged(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::canonical(path, ec);
  return ec ? path : resolved;
}

std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const auto& part : path) {
    // A trailing slash gives an empty last part; dropping it makes "/a/b/" equal to "/a/b".
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

}  // namespace

// Compares whole components, so "/a/bc" is not within "/a/b", and a path counts as within itself.
// Links and ".." are not resolved here, which is left to the caller.
bool path_within(const fs::path& path, const fs::path& guard) {
  const auto inner = components(path);
  const auto outer = components(guard);
  if (inner.size() < outer.size()) return false;
  for (std::size_t i = 0; i < outer.size(); ++i) {
    if (inner[i] != outer[i]) return false;
  }
  return true;
}

std::expected<fs::path, std::string> tour_demo_project_path(const AppFolders& folders) {
  auto path = folders.tour_demo_project_dir();
  if (!path) return std::unexpected(path.error().message);
  return *path;
}

std::expected<void, std::string> delete_tour_demo_project(const AppFolders& folders, const fs::path& path,
                                                          const std::function<void(const fs::path&)>& before_removal) {
  auto guard = folders.tour_demo_dir();
  if (!guard) return std::unexpected(guard.error().message);
  const fs::path target = canonical_or_unchanged(path);
  if (!path_within(target, canonical_or_unchanged(*guard))) {
    return std::unexpected(std::string(kTourGuardRefusal) + path_text(target));
  }
  // The path as given is removed, not its resolved form: a link inside the tour folder goes,
  // whatever it points to.
  std::error_code ec;
  // symlink_status looks at a link itself instead of what it points to, so the link branch below
  // can be reached.
  const fs::file_status status = fs::symlink_status(path, ec);
  // A path that is not there counts as already deleted.
  if (ec || status.type() == fs::file_type::not_found) return {};
  if (fs::is_symlink(status)) {
    fs::remove(path, ec);
  } else if (fs::is_directory(status)) {
    // The callback is optional and runs for a real directory, just before its contents go.
    if (before_removal) before_removal(target);
    fs::remove_all(target, ec);
  } else {
    // A plain file or other entry is left in place and reported as an error.
    ec = std::make_error_code(std::errc::not_a_directory);
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace velmora::app
