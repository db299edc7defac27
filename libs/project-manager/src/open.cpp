#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>
#include <system_error>

#include "velmora/db-index/db_index.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/document-revision/revision.hpp"
#include "velmora/project-manager/backfill.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-manager/stale_temporaries.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/timestamp.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;
using util_io::LogLevel;

namespace {

constexpr std::string_view target = lifecycle_log_target;

void log_info_fields(std::string message,
                     std::vector<std::pair<std::string, std::string>> fields) {
  util_io::log_record(
      util_io::LogRecord{LogLevel::info, std::string(target), std::move(message), std::move(fields)});
}

bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The stamp of a kept copy's name: the timestamp form with '-' for ':', which other systems'
// file names cannot hold.
std::string file_name_stamp() {
  std::string stamp = util_io::now_timestamp();
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  return stamp;
}

std::expected<fs::path, IoError> keep_corrupt_layout(const fs::path& root) {
  const std::string stamp = file_name_stamp();
  fs::path copy = corrupt_layout_copy_path(root, stamp);
  // Never over an earlier copy: two failed opens in one second keep both.
  for (int n = 2; entry_exists(copy); ++n) {
    copy = corrupt_layout_copy_path(root, stamp + "-" + std::to_string(n));
  }
  if (auto done = copy_verified(layout_path(root), copy); !done) {
    return std::unexpected(std::move(done.error()));
  }
  return copy;
}

}  // namespace

LoadedLayout load_layout_for_open(const fs::path& root) {
  auto loaded = project_model::load_layout(root);
  if (loaded) return LoadedLayout{std::move(*loaded), true, std::nullopt};

  util_io::log_warn(target, "open_project: project.json corrupt ({}), rebuilding from disk",
                    loaded.error().message());
  LoadedLayout result{project_model::default_layout(), true, std::nullopt, true};
  if (!entry_exists(layout_path(root))) return result;
  auto copy = keep_corrupt_layout(root);
  if (copy) {
    util_io::log_warn(target,
                      "open_project: kept the unreadable project.json as {} — its labels, "
                      "statuses, targets and binder order can be recovered from there",
                      copy->string());
    result.corrupt_copy = std::move(*copy);
  } else {
    util_io::log_warn(target,
                      "open_project: could not keep a copy of the unreadable project.json ({}) — "
                      "leaving it untouched",
                      copy.error().message());
    result.may_overwrite = false;
  }
  return result;
}

project_model::ProjectLayout load_layout_or_rebuild(const fs::path& root) {
  return std::move(load_layout_for_open(root).layout);
}

namespace {

// What an open made, so that a failed open can take it away again.
struct OpenTrail {
  bool made_data_dir = false;
  bool made_trash = false;
  std::vector<std::string> made_index_files;  // names beside index.sqlite
};

// 6-8. The index opened, rebuilt when it is empty or older than the indexer, and stamped with
// the current generation.
std::expected<std::shared_ptr<db_index::IndexDb>, ProjectError> open_current_index(
    const fs::path& root, const fs::path& db_path, bool& rebuild) {
  rebuild = false;
  auto opened = db_index::open_index(db_path);
  if (!opened) return std::unexpected(ProjectError::db_error(std::move(opened.error())));
  auto index = std::make_shared<db_index::IndexDb>(std::move(*opened));
  db_index::IndexDb& db = *index;

  auto generation = db_index::user_version(db);
  if (!generation) return std::unexpected(ProjectError::db_error(std::move(generation.error())));
  // Counted, not read: whether the index is empty is all this asks, and decoding and sorting
  // every row cost a reopen 7-11 ms.
  std::int64_t rows = 0;
  auto counted = db.for_each_row("SELECT count(*) FROM node", {},
                                 [&](const db_index::Row& row) -> std::expected<void, db_index::DbError> {
                                   auto n = row.integer(0);
                                   if (!n) return std::unexpected(std::move(n.error()));
                                   rows = *n;
                                   return {};
                                 });
  if (!counted) return std::unexpected(ProjectError::db_error(std::move(counted.error())));

  const std::int64_t g = *generation;
  if (rows == 0) {
    util_io::log_info(target, "open_project: empty index, running rebuild_index");
    rebuild = true;
  } else if (g < current_index_generation) {
    log_info_fields("open_project: index predates the current indexer, running rebuild_index",
                    {{"generation", std::to_string(g)},
                     {"want", std::to_string(current_index_generation)}});
    rebuild = true;
  }
  if (rebuild) {
    auto built = rebuild_index(db, root);
    if (!built) return std::unexpected(ProjectError::rebuild_error(std::move(built.error())));
  }
  if (g != current_index_generation) {
    if (auto set = db_index::set_user_version(db); !set) {
      return std::unexpected(ProjectError::db_error(std::move(set.error())));
    }
  }
  return index;
}

// The engine's word for a file that is not, or no longer, a whole database.
bool index_is_damaged(const ProjectError& error) {
  const db_index::DbError* db = error.kind == ProjectError::Kind::Db ? &error.db
                                : error.kind == ProjectError::Kind::Rebuild &&
                                          error.rebuild.kind == RebuildError::Kind::Db
                                    ? &error.rebuild.db
                                    : nullptr;
  if (db == nullptr) return false;
  const int primary = db->code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::expected<OpenedProject, ProjectError> open_steps(const fs::path& root,
                                                      const std::optional<fs::path>& cache_dir,
                                                      const OpenOptions& options, OpenTrail& trail) {
  // 1. The hidden data folder and the trash, inside a folder that must already be there: made
  // with its parents, a project moved away or on a drive not mounted would leave an empty tree
  // at its old place.
  std::error_code ec;
  const fs::file_status root_status = fs::status(root, ec);
  if (!ec && !fs::is_directory(root_status)) {
    ec = std::make_error_code(fs::exists(root_status) ? std::errc::not_a_directory
                                                      : std::errc::no_such_file_or_directory);
  }
  if (ec) return std::unexpected(ProjectError::io(ec));
  trail.made_data_dir = !entry_exists(data_dir(root));
  trail.made_trash = !entry_exists(trash_dir(root));
  fs::create_directories(data_dir(root), ec);
  if (!ec) fs::create_directories(trash_dir(root), ec);
  if (ec) return std::unexpected(ProjectError::io(ec));

  // 2. Settings: a project without them does not open.
  auto settings = project_model::load_settings(root);
  if (!settings) return std::unexpected(ProjectError::layout_error(std::move(settings.error())));

  if (std::size_t removed = remove_stale_temporaries(root); removed > 0) {
    log_info_fields("open_project: removed temporary files that interrupted writes left behind",
                    {{"removed", std::to_string(removed)}, {"path", root.string()}});
  }

  // 3-5. The layout, repaired against the disk and saved when anything changed.
  LoadedLayout loaded = load_layout_for_open(root);
  auto merged = merge_layout_with_disk(root, loaded.layout, options.merge);
  if (!merged) return std::unexpected(std::move(merged.error()));
  project_model::ProjectLayout layout = std::move(merged->layout);
  if (merged->changed()) {
    if (loaded.may_overwrite) {
      layout.rev = document_revision::stamp_revision(layout.rev, document_revision::installer_id());
      if (auto saved = project_model::save_layout(root, layout); !saved) {
        return std::unexpected(ProjectError::layout_error(std::move(saved.error())));
      }
    } else {
      util_io::log_warn(target,
                        "open_project: not saving the repaired layout over the unreadable "
                        "project.json in {}",
                        root.string());
    }
  }

  // 6-7. The index and what it holds.
  const fs::path db_path = index_db_path(root, cache_dir);
  for (const std::string_view name : index_db_file_names) {
    if (!entry_exists(db_path.parent_path() / std::string(name))) trail.made_index_files.emplace_back(name);
  }
  bool rebuild = false;
  auto index = open_current_index(root, db_path, rebuild);
  if (!index && index_is_damaged(index.error())) {
    // Derived from the files and kept out of the writer's sight: build it again rather than
    // bar the project. Its journal goes with it, or the engine would replay it onto the new file.
    util_io::log_warn(target, "open_project: the index at {} is damaged ({}) — building it again",
                      db_path.string(), index.error().message());
    for (const std::string_view name : index_db_file_names) {
      std::error_code rm;
      fs::remove(db_path.parent_path() / std::string(name), rm);
    }
    index = open_current_index(root, db_path, rebuild);
  }
  if (!index) return std::unexpected(std::move(index.error()));
  db_index::IndexDb& db = **index;

  // 9-11. Derived repairs: logged, never fatal.
  const std::size_t realigned = align_index_with_layout(db, root);
  if (realigned > 0) {
    log_info_fields("open_project: realigned index rows with the layout",
                    {{"changed", std::to_string(realigned)}, {"path", root.string()}});
  }
  if (!rebuild) {
    if (std::size_t stale = reindex_changed_files(db, root); stale > 0) {
      log_info_fields("open_project: indexed again the files whose rows were older than the file",
                      {{"reindexed", std::to_string(stale)}, {"path", root.string()}});
    }
  }
  // A rebuild derived them from these same files; only rows the alignment moved since could
  // make a second pass differ.
  if (!rebuild || realigned > 0) derive_bible_relationships(db, root);
  auto repaired = backfill_missing_fts_bodies(db, root);
  if (!repaired) {
    util_io::log_warn(target, "open_project: could not restore missing document bodies: {}",
                      repaired.error().message());
  } else if (*repaired > 0) {
    log_info_fields("open_project: restored the searchable text of documents that had none",
                    {{"repaired", std::to_string(*repaired)}, {"path", root.string()}});
  }

  log_info_fields("open_project ok",
                  {{"path", root.string()}, {"nodes", std::to_string(layout.nodes.size())}});
  OpenedProject project{root, std::move(*settings), std::move(layout), std::move(*index)};
  project.layout_recovered = loaded.recovered;
  project.corrupt_layout_copy = std::move(loaded.corrupt_copy);
  return project;
}

// Takes away what the failed open made, so that trying to open an ordinary folder leaves it as
// it was. Only what this open created goes, and a folder only when nothing else is in it.
void undo_failed_open(const fs::path& root, const std::optional<fs::path>& cache_dir, const OpenTrail& trail) {
  std::error_code ec;
  if (cache_dir) {
    forget_unconfirmed_project_cache(root, *cache_dir, trail.made_index_files);
  } else if (!trail.made_index_files.empty()) {
    for (const std::string& name : trail.made_index_files) fs::remove(data_dir(root) / name, ec);
  }
  if (trail.made_trash) fs::remove(trash_dir(root), ec);
  if (trail.made_data_dir) fs::remove(data_dir(root), ec);
}

}  // namespace

std::expected<OpenedProject, ProjectError> open_project(const fs::path& root,
                                                        const std::optional<fs::path>& cache_dir,
                                                        const OpenOptions& options) {
  OpenTrail trail;
  auto opened = open_steps(root, cache_dir, options, trail);
  if (opened) {
    if (cache_dir) confirm_project_cache(*cache_dir);
    return opened;
  }
  undo_failed_open(root, cache_dir, trail);
  return opened;
}

}  // namespace velmora::project_manager
