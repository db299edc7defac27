/*
 * Runs manual and scheduled backups of the open project, lists them, and manages their folder and
 * interval. Operations on the open project first copy its root and backup config under both locks,
 * then do the slow file work on the copy with the locks released. Manual and scheduled runs share
 * one path that creates the archive, applies retention and reports the end as an event. A
 * background thread wakes at a fixed period and asks the tick function whether the interval has
 * passed. Restore, export and import work on given paths and need no open project.
 */
#include "velmora/command-api/backup_ops.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "velmora/backup-service/archive.hpp"
#include "velmora/backup-service/backup.hpp"
#include "velmora/backup-service/backup_dir.hpp"
#include "velmora/backup-service/restore.hpp"
#include "velmora/backup-service/retention.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/timestamp.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace bs = backup_service;

namespace {

// What a backup works on: the open project's folder and its backups, read as one pair (the
// binder first, as the open changes both under it).
struct BackupTarget {
  fs::path project_dir;
  BackupConfig config;
};

// The binder lock is still held while the backup state is locked, so the root and config belong to
// the same open project. Other code that needs both locks must take them in this order, or two
// threads could block each other. Either value being absent is reported as no open project.
std::expected<BackupTarget, CommandError> copy_target(BinderState& binder, BackupState& state) {
  auto project = lock_state(binder.project);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!(*project)->has_value()) return std::unexpected(no_project_open());
  auto config = lock_state(state.config);
  if (!config) return std::unexpected(std::move(config.error()));
  if (!(*config)->has_value()) return std::unexpected(no_project_open());
  return BackupTarget{(**project)->root, ***config};
}

// The values are matched by position, so the order of days, weeks and months must agree with the
// fields of the backup service's policy.
bs::RetentionPolicy policy_of(const RetentionPolicy& r) { return {r.days, r.weeks, r.months}; }

void emit(const CoreServices& core, std::string_view name, util_io::json::Value payload) {
  if (core.events) core.events->emit_app_event(name, std::move(payload));
}

// Bytes that are not valid UTF-8 are replaced, so the result is for display and may not lead back
// to the same path.
std::string text_of(const fs::path& p) { return util_io::utf8_lossy(p.string()); }

// create_backup, retention and the backup's end: backup_done with the file name, or
// backup_failed with the error's text (a scheduled backup has no caller to be told otherwise,
// and without it the interface would show the backup running for ever). backup_started is the
// caller's.
std::expected<bs::CreatedBackup, bs::BackupError> back_up(const BackupTarget& target, const BackupServices& services,
                                                          const std::string& label, const std::string& created_at) {
  auto made = bs::create_backup(target.project_dir, target.config.backups_dir, label, created_at);
  if (!made) {
    if (services.core.events) emit_string_event(*services.core.events, "backup_failed", made.error().message());
    return made;
  }
  (void)bs::apply_retention(target.config.backups_dir, policy_of(target.config.retention));
  // Sent whatever retention returned: the new archive already exists, so a failure to thin out old
  // ones does not turn this into a failed backup.
  if (services.core.events) emit_string_event(*services.core.events, "backup_done", made->filename);
  return made;
}

// An injected clock function takes precedence over the system time, which lets a caller fix the
// time stamp.
std::string created_now(const BackupServices& services) {
  return services.now_timestamp ? services.now_timestamp() : util_io::now_timestamp();
}

}  // namespace

std::expected<BackupEntry, CommandError> run_backup(BinderState& binder, BackupState& state,
                                                    const BackupServices& services,
                                                    const std::optional<std::string>& label) {
  auto target = copy_target(binder, state);
  if (!target) return std::unexpected(std::move(target.error()));
  // Read once, so the archive and the returned entry carry the same time.
  const std::string created_at = created_now(services);
  // Sent only after a target was found. With no project open the command fails before this, and no
  // started event is left without its done or failed event.
  emit(services.core, "backup_started", util_io::json::Value::null());
  const std::string stored = label.value_or("Manual");
  auto made = back_up(*target, services, stored, created_at);
  if (!made) return std::unexpected(CommandError::io(made.error().message()));
  // The upload needs a sync service, a non-empty remote name and an upload callback; lacking one
  // of them, the backup simply stays local. Scheduled backups do not pass through here.
  if (services.core.cloud_sync && !services.core.cloud_sync->remote_name().empty() && services.upload_backup) {
    services.upload_backup(target->project_dir, target->config.backups_dir / made->filename);
  }
  return BackupEntry{made->filename, created_at, stored, made->size_bytes};
}

std::expected<std::vector<BackupEntry>, CommandError> list_backups(BinderState& binder, BackupState& state) {
  auto target = copy_target(binder, state);
  if (!target) return std::unexpected(std::move(target.error()));
  auto manifest = bs::load_manifest(target->config.backups_dir);
  if (!manifest) return std::unexpected(CommandError::io(manifest.error().message()));
  std::vector<BackupEntry> out;
  // Walks from the last appended entry back. The sort below is stable, so of two backups with the
  // same time stamp the later manifest entry stays first.
  for (auto it = manifest->entries.rbegin(); it != manifest->entries.rend(); ++it) {
    // Entries whose name does not have the form of a backup file are left out of the list, but
    // stay in the manifest.
    if (bs::is_backup_file_name(it->filename)) out.push_back(*it);
  }
  // Retention stores its survivors newest first and later backups are appended, so the reversed
  // manifest alone would list those survivors oldest first below the newer ones.
  std::stable_sort(out.begin(), out.end(),
                   [](const BackupEntry& a, const BackupEntry& b) { return a.created_at > b.created_at; });
  return out;
}

// The scheduler reads this value on each tick, so a change needs no restart and counts from the
// last run. If that was 20 minutes ago and the interval drops from 30 to 15, the next tick is due.
std::expected<void, CommandError> set_backup_schedule(std::atomic<std::uint64_t>& interval, std::uint64_t minutes) {
  // Zero must be refused: the tick compares elapsed time with the interval, so zero would make
  // every wake-up start a backup.
  if (minutes < 1 || minutes > max_backup_interval_minutes) {
    return std::unexpected(CommandError::invalid_input(
        fmt::format("backup interval must be 1\u2013{} minutes, got {}", max_backup_interval_minutes, minutes)));
  }
  interval.store(minutes);
  return {};
}

std::expected<BackupDirView, CommandError> get_project_backup_dir(BinderState& binder, BackupState& state,
                                                                  const CoreServices& services) {
  auto target = copy_target(binder, state);
  if (!target) return std::unexpected(std::move(target.error()));
  BackupDirView view;
  // Without a cache folder the override stays empty, while the effective folder is still filled in
  // from the open project's config.
  if (auto cache = services.cache_dir ? services.cache_dir(target->project_dir) : std::nullopt) {
    view.override_dir = project_manager::read_backup_dir_override(*cache);
  }
  view.effective = text_of(target->config.backups_dir);
  return view;
}

// Validates and creates the requested folder, records it for later opens, works out the folder
// actually used, and switches the open project to it. An absent or blank value means no override,
// so the app-wide parent setting or the default decides.
std::expected<fs::path, CommandError> set_project_backup_dir(BinderState& binder, BackupState& state,
                                                             const CoreServices& services,
                                                             const std::optional<std::string>& dir) {
  auto target = copy_target(binder, state);
  if (!target) return std::unexpected(std::move(target.error()));
  const fs::path root = target->project_dir;
  // The trimmed folder is the one recorded, so it is also the one created and used now (the
  // next open reads the recorded one).
  std::optional<std::string> recorded;
  if (dir) recorded = std::string(util_io::trim_code_points(*dir, [](std::int32_t cp) {
             return util_io::is_white_space(static_cast<char32_t>(cp));
           }));
  // A value of only spaces is empty after trimming and is treated like no value at all.
  if (recorded && recorded->empty()) recorded.reset();
  std::error_code ec;
  // Creating the folder comes before recording it, so a path that cannot be created is not written
  // as the override.
  if (recorded) {
    fs::create_directories(fs::path(*recorded), ec);
    if (ec) return std::unexpected(CommandError::io(fmt::format("Cannot create backup folder: {}", ec.message())));
  }
  auto cache = services.cache_dir ? services.cache_dir(root) : std::nullopt;
  if (!cache) return std::unexpected(CommandError::io("Cannot resolve this machine's storage for the project"));
  if (auto written = project_manager::write_backup_dir_override(*cache, recorded); !written) {
    return std::unexpected(CommandError::io(written.error().message()));
  }
  const std::optional<std::string> parent =
      services.app_setting_string ? services.app_setting_string("backups.defaultParentDir") : std::nullopt;
  auto settings = project_model::load_settings(root);
  // Unreadable settings do not stop the change; the default folder is then worked out with an
  // empty name.
  const std::string name = settings ? settings->name : std::string();
  const fs::path chosen = bs::resolve_backup_dir(
      bs::default_backup_dir(root, name, recorded ? fs::path(*recorded) : fs::path(), parent ? fs::path(*parent) : fs::path()),
      text_of(root));
  fs::create_directories(chosen, ec);
  if (ec) return std::unexpected(CommandError::io(fmt::format("Cannot create backup folder: {}", ec.message())));
  {
    // Only while this project is still the open one: another's backups stay its own.
    auto project = binder.project.lock_ignoring_poison();
    // Locked in the same order as in copy_target. Both locks were free during the file work, so
    // the open project may have changed since the root was copied.
    auto held = state.config.lock_ignoring_poison();
    if (project->has_value() && (*project)->root == root && held->has_value()) (*held)->backups_dir = chosen;
  }
  return chosen;
}

std::expected<fs::path, CommandError> restore_backup(const fs::path& zip_path, const fs::path& destination) {
  if (auto restored = bs::restore_backup(zip_path, destination); !restored) {
    return std::unexpected(CommandError::io(restored.error().message()));
  }
  return destination;
}

std::expected<void, CommandError> export_project_archive(const fs::path& root, const fs::path& destination) {
  if (auto total = bs::export_project_archive(root, destination); !total) {
    return std::unexpected(CommandError::io(total.error().message()));
  }
  return {};
}

std::expected<fs::path, CommandError> import_project_archive(const std::string& archive_path, const fs::path& destination,
                                                             const std::optional<fs::path>& app_data_dir) {
  // Refused before the destination is looked at, because such a URL is not a file path that can be
  // opened here.
  if (archive_path.starts_with("content://")) {
    return std::unexpected(
        CommandError::io("could not read the archive: cannot use a URL to load files on desktop and iOS"));
  }
  // A destination that is not empty is the caller's to correct and becomes an input error; other
  // failures of the check are reported as I/O errors.
  if (auto checked = bs::check_import_destination(destination); !checked) {
    return std::unexpected(checked.error().not_empty ? CommandError::invalid_input(checked.error().message)
                                                     : CommandError::io(checked.error().message));
  }
  auto imported = bs::import_project_archive(fs::path(archive_path), destination);
  if (!imported) return std::unexpected(CommandError::io(imported.error().message()));
  // Runs after the import because it works on the imported project in its new place. Its result is
  // ignored, so the import still succeeds if this step fails.
  if (app_data_dir) (void)bs::give_fresh_id_if_cache_taken(destination, *app_data_dir);
  return destination;
}

// Returns true when a backup was attempted, even if it failed, and false when it was not due or no
// project was open. The caller owns the last time point and must pass the same one on each call.
bool scheduled_backup_tick(BinderState& binder, BackupState& state, const BackupServices& services,
                           const std::atomic<std::uint64_t>& interval, std::chrono::steady_clock::time_point& last,
                           std::chrono::steady_clock::time_point now) {
  const auto minutes = interval.load();
  if (now - last < std::chrono::seconds(minutes * 60)) return false;
  // Moved forward before the project is looked up, so a failed backup or a missing project is
  // tried again only after a full interval. With 30 minutes set and no project open at the due
  // time, the next attempt comes 30 minutes later.
  last = now;
  std::optional<BackupTarget> target;
  {
    auto project = binder.project.lock_ignoring_poison();
    auto held = state.config.lock_ignoring_poison();
    if (project->has_value() && held->has_value()) target = BackupTarget{(*project)->root, **held};
  }
  // Both locks are released by now, so writing the archive does not block commands that use the
  // binder or the config.
  if (!target) return false;
  const std::string created_at = created_now(services);
  emit(services.core, "backup_started", util_io::json::Value::null());
  auto made = back_up(*target, services, "Auto", created_at);
  if (!made) {
    util_io::log_warn(backup_ops_log_target, "scheduled backup failed: {}", made.error().message());
  } else {
    util_io::log_info(backup_ops_log_target, "scheduled backup: {}", made->filename);
  }
  return true;
}

// The thread keeps references to the binder, the backup state and the interval, so these must
// outlive the scheduler; the services are moved into the thread's function. The period is how
// often the interval is checked, so a backup can start up to about one period late.
BackupScheduler::BackupScheduler(BinderState& binder, BackupState& state, BackupServices services,
                                 const std::atomic<std::uint64_t>& interval, std::chrono::steady_clock::duration period)
    : thread_([this, &binder, &state, services = std::move(services), &interval, period](std::stop_token stop) {
        const auto clock = services.core.clock ? services.core.clock : steady_monotonic_clock();
        // Counting starts with the thread, so the first scheduled backup comes one full interval
        // later, not at once.
        auto last = clock->now();
        while (true) {
          {
            std::unique_lock lock(mutex_);
            // Returns true only when a stop was requested, which ends the thread; a time-out
            // returns false and leads to a tick. The stop token wakes the wait, so shutdown need
            // not sit out the period.
            if (wake_.wait_for(lock, stop, period, [&] { return stop.stop_requested(); })) return;
          }
          scheduled_backup_tick(binder, state, services, interval, last, clock->now());
        }
      }) {}

// A backup already running is not interrupted: the join waits until it ends.
BackupScheduler::~BackupScheduler() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace velmora::command_api
