/*
 * Deletes leftover temporary files of a project, chosen by name, type and age. The walk keeps its
 * own stack of folders still to visit, and a folder that can't be listed is logged without
 * stopping the rest. No error reaches the caller, who gets only the count of files removed.
 */
#include "velmora/project-manager/stale_temporaries.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

bool is_atomic_write_temporary_name(std::string_view name) {
  if (!name.starts_with(".~")) return false;
  // In ".~a.7" the last dot is at index 3 and the name passes; in ".~.7" it is at index 2, with
  // nothing between prefix and counter.
  const auto dot = name.rfind('.');
  // The dot before the counter must follow a name of at least one character.
  if (dot == std::string_view::npos || dot < 3) return false;
  const std::string_view counter = name.substr(dot + 1);
  return !counter.empty() && std::all_of(counter.begin(), counter.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t remove_stale_temporaries(const fs::path& root, std::chrono::seconds older_than) {
  const auto cutoff = fs::file_time_type::clock::now() - older_than;
  std::size_t removed = 0;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      std::error_code type_ec;
      // Links are not followed, so the walk stays inside the project and a link is never deleted.
      const fs::file_status status = it->symlink_status(type_ec);
      if (type_ec) continue;
      if (fs::is_directory(status)) {
        // Hidden folders are skipped, except the data folder directly under the root.
        if (!name.starts_with('.') || (folder == root && name == data_dir_name)) folders.push_back(it->path());
        continue;
      }
      if (!fs::is_regular_file(status) || !is_atomic_write_temporary_name(name)) continue;
      std::error_code time_ec;
      const auto written = fs::last_write_time(it->path(), time_ec);
      // A file too young, or of unknown age, stays: its write may still be under way.
      if (time_ec || written > cutoff) continue;
      std::error_code rm_ec;
      // False without an error means the file was already gone, which is neither counted nor
      // logged.
      if (fs::remove(it->path(), rm_ec)) {
        ++removed;
      } else if (rm_ec) {
        util_io::log_warn(lifecycle_log_target, "open_project: could not remove the stale temporary file {}: {}",
                          it->path().string(), rm_ec.message());
      }
    }
    if (ec) {
      util_io::log_warn(lifecycle_log_target, "open_project: could not look for stale temporary files in {}: {}",
                        folder.string(), ec.message());
    }
  }
  return removed;
}

}  // namespace velmora::project_manager
