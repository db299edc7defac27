// Backups, restore and project archives bound to the managed states: the manual backup with its
// events, the listing, the interval, the backups folder's override, restore, archive export and
// import, and the scheduled backup. BackupState is locked only while its fields are copied or
// replaced, after BinderState (the project folder's owner); the file work runs outside every
// lock (backup-service serialises the work on one backups folder). Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "velmora/backup-service/manifest.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api {

inline constexpr std::string_view backup_ops_log_target = "command_api::backup_ops";
inline constexpr std::uint64_t max_backup_interval_minutes = 10080;

using backup_service::BackupEntry;

// What the backups need of the application beyond CoreServices.
struct BackupServices {
  CoreServices core;
  // UTC "YYYY-MM-DDTHH:MM:SS".
  std::function<std::string()> now_timestamp;
  // Hands a manual backup's archive to the cloud upload when a remote is connected; the
  // command neither waits for it nor learns its outcome. A stand-in until cloud sync exists.
  std::function<void(const std::filesystem::path& root, const std::filesystem::path& archive)> upload_backup;
};

// Emits backup_started, backs up, thins the folder, emits backup_done with the file name. The
// reply carries the label stored in the manifest ("Manual" when none was given).
std::expected<BackupEntry, CommandError> run_backup(BinderState& binder, BackupState& state,
                                                    const BackupServices& services,
                                                    const std::optional<std::string>& label);

// Newest first by creation time (also after retention rewrote the manifest); only plain backup
// archive names.
std::expected<std::vector<BackupEntry>, CommandError> list_backups(BinderState& binder, BackupState& state);

// 1 to 10080 minutes, else invalid_input "backup interval must be 1–10080 minutes, got {}".
std::expected<void, CommandError> set_backup_schedule(std::atomic<std::uint64_t>& interval, std::uint64_t minutes);

struct BackupDirView {
  std::optional<std::string> override_dir;
  std::string effective;
};

std::expected<BackupDirView, CommandError> get_project_backup_dir(BinderState& binder, BackupState& state,
                                                                  const CoreServices& services);
// `dir` none or blank clears the override. Answers the new backups folder.
std::expected<std::filesystem::path, CommandError> set_project_backup_dir(BinderState& binder, BackupState& state,
                                                                          const CoreServices& services,
                                                                          const std::optional<std::string>& dir);

// Extracts a backup into `destination` (no open project needed): kind io with the text.
std::expected<std::filesystem::path, CommandError> restore_backup(const std::filesystem::path& zip_path,
                                                                  const std::filesystem::path& destination);

std::expected<void, CommandError> export_project_archive(const std::filesystem::path& root,
                                                         const std::filesystem::path& destination);

// Checks the destination, extracts, and gives the copy a fresh id when this machine's cache
// for its id is taken (`app_data_dir` none: no check). "content://" paths cannot be read here.
std::expected<std::filesystem::path, CommandError> import_project_archive(
    const std::string& archive_path, const std::filesystem::path& destination,
    const std::optional<std::filesystem::path>& app_data_dir);

// ---- the schedule -----------------------------------------------------------------------------

// One wake-up of the scheduled backup at `now`: when at least interval × 60 s have passed since
// `last`, `last` becomes `now` and, if a project is open, an "Auto" backup runs (with its
// events and retention; a failure only logged). Answers whether a backup was attempted.
bool scheduled_backup_tick(BinderState& binder, BackupState& state, const BackupServices& services,
                           const std::atomic<std::uint64_t>& interval, std::chrono::steady_clock::time_point& last,
                           std::chrono::steady_clock::time_point now);

// The scheduled backup: a thread waking every `period` (60 s) on the services' monotonic clock
// for as long as the scheduler lives; destruction stops it promptly.
class BackupScheduler {
 public:
  BackupScheduler(BinderState& binder, BackupState& state, BackupServices services,
                  const std::atomic<std::uint64_t>& interval,
                  std::chrono::steady_clock::duration period = std::chrono::seconds(60));
  ~BackupScheduler();
  BackupScheduler(const BackupScheduler&) = delete;
  BackupScheduler& operator=(const BackupScheduler&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace velmora::command_api
