/*
 * Steps through a directory listing and returns the next project folder with its display name, or
 * nullopt at the end. The position lives in the caller's iterator, so repeated calls with the same
 * one yield one project after another.
 */
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

std::optional<DeviceProject> next_device_project(fs::directory_iterator& listing) {
  std::error_code ec;
  for (fs::directory_iterator end; listing != end; listing.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::path path = listing->path();
    std::error_code type_ec;
    if (!fs::is_directory(path, type_ec) || type_ec) continue;
    const std::string extension = path.extension().string();
    // extension() includes the leading dot, which is cut off before the comparison.
    if (!extension.starts_with('.') ||
        std::string_view(extension).substr(1) != project_folder_extension) {
      continue;
    }

    std::string name;
    if (auto settings = project_model::load_settings(path); settings && !settings->name.empty()) {
      name = settings->name;
    } else {
      // The one rule that turns a path into text, invalid UTF-8 replaced.
      name = binder_model::normalize_rel_path(fs::path(), path.stem());
    }
    // Moves past this project before returning, or the next call would find it again. If that
    // fails, the listing is set to its end so that the next call stops.
    listing.increment(ec);
    if (ec) listing = fs::directory_iterator();
    return DeviceProject{path, std::move(name)};
  }
  return std::nullopt;
}

}  // namespace velmora::project_manager
