/*
 * Moves a project's cached state out of its data folder into a separate cache folder: the index
 * files, the sync-base entries and the baseline marker are copied, and the staging folder is
 * deleted. migrate_project_cache runs these four steps in turn, and a failed step does not stop
 * the ones after it. A copy is built under a temporary name and renamed into place before its
 * original is removed, so an interruption leaves the original, the copy or both. A finished file
 * already in the cache wins over the old one. The outcomes are gathered in one MigrationReport.
 */
#include "velmora/project-manager/migrate.hpp"

#include <fmt/format.h>

#include <array>
#include <system_error>
#include <vector>

#include "file_bytes.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "project_manager::project_cache::migrate";

// Looks at the entry itself, so a dangling symlink still counts as occupying the name. A status
// that cannot be read counts as absent.
bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

// Copies are made under a temporary name and take their own name only once whole: a copy cut
// short by a crash must never stand at the name that later runs take for a finished copy (and
// then delete the original for). A later run writes over what such a crash left.
fs::path part_path(const fs::path& to) { return util_io::temporary_path_for(to, 0); }

std::expected<void, std::string> take_name(const fs::path& part, const fs::path& to) {
  std::error_code ec;
  fs::rename(part, to, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, IoError> copy_verified_whole(const fs::path& from, const fs::path& to) {
  const fs::path part = part_path(to);
  auto copied = copy_verified(from, part);
  if (copied) {
    std::error_code ec;
    fs::rename(part, to, ec);
    if (!ec) return {};
    // A failed rename is turned into the same error type as a failed copy, so both leave through
    // the one cleanup below.
    copied = std::unexpected(IoError::from(ec));
  }
  remove_quietly(part);
  return copied;
}

// Copies one index file; counts only when the bytes copied and both sizes agree.
std::expected<void, std::string> copy_index_file(const fs::path& from, const fs::path& to) {
  auto copied = detail::copy_file_bytes(from, to);
  if (!copied) return std::unexpected(copied.error().message());
  std::error_code ec;
  // Both sizes are read after the copy, so a source that grew meanwhile is caught: 4096 bytes
  // copied from a file that is now 8192 long is an error.
  std::uintmax_t source_size = fs::file_size(from, ec);
  if (ec) return std::unexpected(ec.message());
  std::uintmax_t dest_size = fs::file_size(to, ec);
  if (ec) return std::unexpected(ec.message());
  if (*copied != source_size || dest_size != source_size) {
    return std::unexpected(fmt::format("short copy: {} bytes at the destination, {} expected",
                                       dest_size, source_size));
  }
  return {};
}

MigrationOutcome migrate_index(const fs::path& old_dir, const fs::path& cache_dir) {
  std::vector<std::string_view> present;
  for (std::string_view name : index_db_file_names) {
    if (exists_no_follow(old_dir / name)) present.push_back(name);
  }
  if (present.empty()) return MigrationOutcome::nothing_to_do();
  // Relies on index_db_file_names listing the database first. When only its companion files are
  // left, front() is one of those, and there is no database to move.
  if (present.front() != index_db_file_name) return MigrationOutcome::nothing_to_do();
  for (std::string_view name : index_db_file_names) {
    // One taken name is enough to refuse the whole set, because mixing old files with those of
    // another index would pair a database with a foreign journal.
    if (exists_no_follow(cache_dir / name)) return MigrationOutcome::target_exists();
  }
  std::vector<fs::path> copied;
  // Removes both the final and the temporary name of each file started so far. The check above
  // found none of the final names in the cache, so this cannot delete an index that was there
  // before the run.
  const auto fail = [&copied](std::string_view name, const std::string& error) {
    for (const fs::path& p : copied) {
      remove_quietly(p);
      remove_quietly(part_path(p));
    }
    return MigrationOutcome::failed(fmt::format("{}: {}", name, error));
  };
  for (std::string_view name : present) {
    fs::path to = cache_dir / name;
    // Recorded before the copy starts, so that a file cut short is also cleaned up by fail.
    copied.push_back(to);
    auto done = copy_index_file(old_dir / name, part_path(to));
    if (!done) return fail(name, done.error());
  }
  // The database first: without its journal it is an older state, whole; a journal without
  // its database would be replayed onto whatever file took that name.
  for (std::size_t i = 0; i < present.size(); ++i) {
    // No file is renamed until all are copied. If the second rename fails, fail also takes away
    // the first, already named file, and the originals are still untouched.
    if (auto named = take_name(part_path(copied[i]), copied[i]); !named) return fail(present[i], named.error());
  }
  for (std::string_view name : present) {
    std::error_code ec;
    // A leftover original is only worth a warning, since the cache already has the complete set.
    // If the old database stays behind, the next run returns target_exists.
    fs::remove(old_dir / name, ec);
    if (ec) {
      util_io::log_warn(log_target, "project-cache: migrated {} but could not remove the original: {}",
                        name, ec.message());
    }
  }
  return MigrationOutcome::migrated();
}

void migrate_sync_base(const fs::path& old_dir, const fs::path& cache_dir,
                       MigrationReport& report) {
  const fs::path old_base = sync_base_dir(old_dir);
  std::error_code ec;
  if (!fs::is_directory(old_base, ec)) return;

  // The listing is completed before anything is moved, because the loop below deletes from this
  // same directory. A listing that breaks off midway moves nothing.
  std::vector<fs::directory_entry> entries;
  fs::directory_iterator it(old_base, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    util_io::log_warn(log_target, "project-cache: cannot list {}; ancestor store left in place",
                      old_base.string());
    return;
  }
  const fs::path new_base = sync_base_dir(cache_dir);
  fs::create_directories(new_base, ec);
  if (ec) {
    util_io::log_warn(log_target, "project-cache: cannot create {}: {}", new_base.string(),
                      ec.message());
    return;
  }
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec) || type_ec) continue;
    const fs::path from = entry.path();
    const fs::path to = new_base / from.filename();
    // An entry already in the cache is kept and the old one dropped without comparing them. It
    // counts as neither moved nor left.
    if (exists_no_follow(to)) {
      remove_quietly(from);
      continue;
    }
    auto copied = copy_verified_whole(from, to);
    if (copied) {
      remove_quietly(from);
      ++report.sync_base_moved;
    } else {
      remove_quietly(to);
      util_io::log_warn(log_target, "project-cache: ancestor entry {} left in place: {}",
                        from.string(), copied.error().message());
      ++report.sync_base_left;
    }
  }
}

// Moves the single marker file. On failure the original stays where it was, which the caller
// relies on when it warns that sync still works from the old location.
MigrationOutcome migrate_baseline(const fs::path& old_dir, const fs::path& cache_dir) {
  const fs::path from = bisync_baseline_path(old_dir);
  const fs::path to = bisync_baseline_path(cache_dir);
  if (!exists_no_follow(from)) return MigrationOutcome::nothing_to_do();
  if (exists_no_follow(to)) return MigrationOutcome::target_exists();
  auto copied = copy_verified_whole(from, to);
  if (!copied) {
    remove_quietly(to);
    return MigrationOutcome::failed(copied.error().message());
  }
  std::error_code ec;
  fs::remove(from, ec);
  if (ec) {
    util_io::log_warn(log_target,
                      "project-cache: baseline marker copied but the original could not be "
                      "removed (harmless — both copies agree): {}",
                      ec.message());
  }
  return MigrationOutcome::migrated();
}

// Staging content is discarded, not copied. Returns true only when something was there and all of
// it was removed.
bool remove_staging(const fs::path& old_dir) {
  const fs::path staging = sync_staging_dir(old_dir);
  if (!exists_no_follow(staging)) return false;
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (ec) {
    util_io::log_warn(log_target, "project-cache: could not remove transient {}: {}",
                      staging.string(), ec.message());
    return false;
  }
  return true;
}

}  // namespace

// Renders an outcome for the log: an empty optional gives "None", a finished move gives
// "Some(Migrated)".
std::string describe_outcome(const std::optional<MigrationOutcome>& outcome) {
  if (!outcome) return "None";
  struct Name {
    std::string operator()(const MigrationOutcome::NothingToDo&) const { return "NothingToDo"; }
    std::string operator()(const MigrationOutcome::TargetExists&) const { return "TargetExists"; }
    std::string operator()(const MigrationOutcome::Migrated&) const { return "Migrated"; }
    std::string operator()(const MigrationOutcome::Failed& f) const {
      return "Failed(" + util_io::json::debug_quoted(f.message) + ")";
    }
  };
  return "Some(" + std::visit(Name{}, outcome->value) + ")";
}

// Can be run again: with no old folder it returns an untouched report, and the steps skip what was
// already moved. The same untouched report comes back when the cache folder cannot be created,
// before any original is touched.
MigrationReport migrate_project_cache(const fs::path& root, const fs::path& cache_dir) {
  MigrationReport report;
  const fs::path old_dir = data_dir(root);
  std::error_code ec;
  if (!fs::is_directory(old_dir, ec)) return report;
  fs::create_directories(cache_dir, ec);
  if (ec) {
    util_io::log_warn(log_target, "project-cache: cannot create {}, skipping migration: {}",
                      cache_dir.string(), ec.message());
    return report;
  }

  report.index = migrate_index(old_dir, cache_dir);
  migrate_sync_base(old_dir, cache_dir, report);
  report.baseline = migrate_baseline(old_dir, cache_dir);
  report.staging_removed = remove_staging(old_dir);

  // Both outcomes were set above, so they can be dereferenced here. The sync-base figure is moved
  // out of attempted: 3 moved, 1 failed and 1 already present logs 3/4.
  if (report.index->is_migrated() || report.baseline->is_migrated() ||
      report.sync_base_moved > 0 || report.staging_removed) {
    util_io::log_info(log_target,
                      "project-cache: migrated {} -> {}: index={} sync-base={}/{} baseline={} "
                      "staging_removed={}",
                      root.string(), cache_dir.string(), describe_outcome(report.index),
                      report.sync_base_moved, report.sync_base_moved + report.sync_base_left,
                      describe_outcome(report.baseline), report.staging_removed);
  }
  if (report.baseline->is_failed()) {
    util_io::log_warn(log_target,
                      "project-cache: the bisync baseline marker for {} could not be migrated and "
                      "has been LEFT IN PLACE. Sync still works from the old location; report "
                      "this rather than deleting it by hand — losing it forces a resync, which "
                      "can resurrect deleted files.",
                      root.string());
  }
  return report;
}

}  // namespace velmora::project_manager
