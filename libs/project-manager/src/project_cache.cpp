/*
 * Finds or creates the cache folder that belongs to a project folder, keyed by the id in the
 * project's marker file. project_cache_dir settles the id, gives a copied project a new one,
 * creates the folder and records which project folder uses it. A folder made for a new id also
 * gets an unconfirmed marker: after a successful open confirm_project_cache removes it, and after
 * a failed one forget_unconfirmed_project_cache uses it to undo the creation. Most failures are
 * logged and end in an empty result rather than an exception.
 */
#include "velmora/project-manager/project_cache.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <system_error>

#include "file_bytes.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_id.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view app_identifier = "com.velmora.app";

// A variable that is set but empty counts as unset, so the lookup moves on to the next candidate.
std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Normalizing is purely textual ("/a/b/../c" gives "/a/c") and leaves symlinks unresolved, so one
// folder can still have two spellings; other_root_with_id therefore compares with fs::equivalent.
fs::path absolute_root(const fs::path& root) {
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  return (ec ? root : absolute).lexically_normal();
}

// The folder the cache records when it is not `root` but still exists and still holds the
// marker of `id`: `root` is then a copy of it (cp -a, or a synchronised duplicate).
std::optional<fs::path> other_root_with_id(const fs::path& cache, const fs::path& root,
                                           std::string_view id) {
  auto recorded = util_io::read_file_bytes(project_root_record_path(cache));
  // With no record there is no earlier place to compare with, so `root` is not treated as a copy.
  if (!recorded || recorded->empty()) return std::nullopt;
  const fs::path other(*recorded);
  std::error_code ec;
  if (!fs::is_directory(other, ec)) return std::nullopt;  // moved: the old place is gone
  // The same folder by another path, or a comparison that fails: keep the id.
  if (fs::equivalent(other, root, ec) || ec) return std::nullopt;
  if (!fs::exists(fs::symlink_status(project_id_marker_path(other, id), ec))) {
    return std::nullopt;  // the old place is no longer this project
  }
  return other;
}

// A new id for the copy at `root`: the new marker is written before the old one goes, and the
// old one must go, or the smaller (older) id would win again at the next resolution.
std::optional<std::string> give_copy_a_fresh_id(const fs::path& root, const std::string& old_id,
                                                const fs::path& original) {
  const std::string fresh = util_io::new_ulid();
  const fs::path fresh_marker = project_id_marker_path(root, fresh);
  // If this fails nothing has changed yet: the folder keeps its old marker and the caller goes on
  // with the shared id.
  if (auto err = detail::write_file_plain(fresh_marker, "")) {
    util_io::log_warn(project_cache_log_target,
                      "project-cache: {} shares the id {} with {} but no new marker could be written: {}",
                      root.string(), old_id, original.string(), err.message());
    return std::nullopt;
  }
  std::error_code ec;
  fs::remove(project_id_marker_path(root, old_id), ec);
  if (ec) {
    std::error_code undo;
    // Takes the new marker back, so the folder is not left with two ids.
    fs::remove(fresh_marker, undo);
    util_io::log_warn(project_cache_log_target,
                      "project-cache: {} shares the id {} with {} but its marker could not be replaced: {}",
                      root.string(), old_id, original.string(), ec.message());
    return std::nullopt;
  }
  util_io::log_info(project_cache_log_target,
                    "project-cache: {} is a copy of {} (both held the id {}); it now has the id {} and a "
                    "cache folder of its own",
                    root.string(), original.string(), old_id, fresh);
  return fresh;
}

// Skips the write when the stored text already matches, so repeated opens leave the file alone. A
// failed write is logged and does not stop the open.
void record_project_root(const fs::path& cache, const fs::path& root) {
  const std::string text = absolute_root(root).string();
  auto recorded = util_io::read_file_bytes(project_root_record_path(cache));
  if (recorded && *recorded == text) return;
  if (auto written = util_io::write_atomic(project_root_record_path(cache), text); !written) {
    util_io::log_warn(project_cache_log_target, "project-cache: could not record the project folder: {}",
                      written.error().message());
  }
}

}  // namespace

std::expected<fs::path, std::string> app_data_dir_from_environment() {
  return app_data_dir_from_environment(process_env);
}

// The first usable variable wins. VELMORA_DATA_DIR is taken as it stands, while the other two get
// the app identifier appended: XDG_DATA_HOME=/x gives /x/com.velmora.app, and HOME=/h gives
// /h/.local/share/com.velmora.app. Passing the lookup in as `env` lets a caller supply values
// without changing the process environment.
std::expected<fs::path, std::string> app_data_dir_from_environment(
    const std::function<std::optional<std::string>(std::string_view name)>& env) {
  if (auto dir = env("VELMORA_DATA_DIR")) return fs::path(*dir);
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return fs::path(*xdg) / app_identifier;
  if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / app_identifier;
  return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is set"));
}

// Returns a folder that exists, or nullopt when the app-data folder, the id or the folder itself
// cannot be had. It can change `root` too: a missing id marker is written, surplus ones are
// removed, and a copy has its marker replaced.
std::optional<fs::path> project_cache_dir(const std::expected<fs::path, std::string>& app_data_dir,
                                          const fs::path& root) {
  if (!app_data_dir) {
    util_io::log_warn(project_cache_log_target, "project-cache: cannot resolve app-data dir: {}",
                      app_data_dir.error());
    return std::nullopt;
  }
  bool created = false;
  std::optional<std::string> id = write_project_id_marker(root, created);
  if (!id) return std::nullopt;
  // The id is about to become a folder name, so it is checked at the point of use as well.
  if (!is_valid_project_id(*id)) {
    util_io::log_warn(project_cache_log_target,
                      "project-cache: refusing to resolve a cache directory for implausible "
                      "project id {}",
                      util_io::json::debug_quoted(*id));
    return std::nullopt;
  }
  // An id made a moment ago cannot be shared with another folder, so the copy check applies to ids
  // that were found.
  if (!created) {
    if (auto original = other_root_with_id(project_cache_path(*app_data_dir, *id), root, *id)) {
      if (auto fresh = give_copy_a_fresh_id(root, *id, *original)) {
        id = std::move(*fresh);
        // The fresh id leads to a new cache folder, which must get the unconfirmed marker below
        // like that of any new project.
        created = true;
      }
    }
  }
  fs::path dir = project_cache_path(*app_data_dir, *id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    util_io::log_warn(project_cache_log_target, "project-cache: could not create {}: {}",
                      dir.string(), ec.message());
    return std::nullopt;
  }
  if (created) {
    // If this marker cannot be written the open still goes on; a later clean-up then finds no
    // marker and leaves the folder in place.
    if (auto err = detail::write_file_plain(unconfirmed_marker_path(dir), "")) {
      util_io::log_warn(project_cache_log_target, "project-cache: could not write {}: {}",
                        unconfirmed_marker_path(dir).string(), err.message());
    }
  }
  // Must follow the copy check above, which relies on the folder recorded by the previous open.
  record_project_root(dir, root);
  return dir;
}

// Runs the same copy check without creating a cache folder. Nullopt covers both "not a copy" and a
// failure. A folder without a marker gets one here, but that new id is not reported.
std::optional<std::string> give_copy_its_own_id(const fs::path& app_data_dir, const fs::path& root) {
  bool created = false;
  std::optional<std::string> id = write_project_id_marker(root, created);
  if (!id || created || !is_valid_project_id(*id)) return std::nullopt;
  auto original = other_root_with_id(project_cache_path(app_data_dir, *id), root, *id);
  if (!original) return std::nullopt;
  return give_copy_a_fresh_id(root, *id, *original);
}

// From here on forget_unconfirmed_project_cache returns early, so a later failed open cannot
// delete this cache. A marker that is already gone is no error.
void confirm_project_cache(const fs::path& cache_dir) {
  std::error_code ec;
  fs::remove(unconfirmed_marker_path(cache_dir), ec);
}

// Works in two passes: the whole folder is listed before anything is deleted, so one unknown entry
// keeps all of it. `also_created` names further entries that the failed open made itself.
void forget_unconfirmed_project_cache(const fs::path& root, const fs::path& cache_dir,
                                      std::span<const std::string> also_created) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(unconfirmed_marker_path(cache_dir), ec))) return;
  std::vector<fs::path> ours;
  for (fs::directory_iterator it(cache_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool known = name == project_root_record_file_name || name == unconfirmed_marker_file_name ||
                       std::find(also_created.begin(), also_created.end(), name) != also_created.end();
    if (!known) {
      // Something else moved in (a migrated index, base copies): the folder is no orphan.
      util_io::log_info(project_cache_log_target,
                        "project-cache: keeping {} after the failed open: it holds {}",
                        cache_dir.string(), name);
      return;
    }
    ours.push_back(it->path());
  }
  // A failed increment also ends the loop, so `ours` may be incomplete here and nothing may be
  // deleted on its strength.
  if (ec) return;
  for (const fs::path& file : ours) {
    std::error_code rm;
    fs::remove(file, rm);
  }
  std::error_code rm;
  // fs::remove deletes a directory only when it is empty, so an entry that could not be removed,
  // or that appeared meanwhile, keeps the folder.
  fs::remove(cache_dir, rm);
  if (rm) return;
  // The cache folder is named after the id, so its last part leads to the marker. The marker goes
  // last: while the folder survives, the project must still be able to find it.
  fs::remove(project_id_marker_path(root, cache_dir.filename().string()), rm);
  util_io::log_info(project_cache_log_target,
                    "project-cache: removed the id marker and the cache folder {} of the failed open",
                    cache_dir.string());
}

}  // namespace velmora::project_manager
