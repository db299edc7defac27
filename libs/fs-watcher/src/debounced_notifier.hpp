// The platform notifier behind ProjectWatcher: inotify with one watch per folder of the tree,
// a reader thread that turns kernel events into NotifyEvents (adding watches for folders as
// they appear) and a debouncing thread that hands each ready batch to the handler. The watch
// tables belong to the reader thread once started; the debouncer is shared under mutex_.
#pragma once

#include <sys/inotify.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmora/fs-watcher/debouncer.hpp"
#include "velmora/fs-watcher/notify_event.hpp"
#include "velmora/fs-watcher/project_watcher.hpp"

namespace velmora::fs_watcher {

class DebouncedNotifier {
 public:
  using Handler = std::function<void(const NotifyBatch&)>;
  using Clock = Debouncer::Clock;

  static std::expected<std::unique_ptr<DebouncedNotifier>, WatcherError> start(
      const std::filesystem::path& root, Handler handler, Clock::duration timeout,
      Clock::duration tick);

  DebouncedNotifier(const DebouncedNotifier&) = delete;
  DebouncedNotifier& operator=(const DebouncedNotifier&) = delete;
  ~DebouncedNotifier();

 private:
  DebouncedNotifier(Handler handler, Clock::duration timeout, Clock::duration tick);

  struct Collected {
    std::vector<NotifyEvent> events;
    std::vector<NotifyError> errors;
  };

  std::expected<void, NotifyError> add_watch(const std::filesystem::path& dir, bool is_root);
  void watch_tree_below(const std::filesystem::path& dir, bool report_entries, Collected& out);
  void unwatch_tree(const std::filesystem::path& dir);
  void folder_moved_from(std::uint32_t cookie, const std::filesystem::path& dir);
  bool folder_moved_to(std::uint32_t cookie, const std::filesystem::path& dir);
  void forget_folders_moved_away();
  void translate(const inotify_event& raw, Collected& out);
  void publish(Collected&& collected);

  void read_loop();
  void debounce_loop();

  std::filesystem::path root_;
  int inotify_fd_ = -1;
  int wake_fd_ = -1;
  std::unordered_map<int, std::filesystem::path> dir_of_watch_;
  std::map<std::filesystem::path, int> watch_of_dir_;
  // Folders moved away from their place, by the rename's cookie, with their watches (path at
  // the old place, descriptor): a move within the project keeps them under the new name; one
  // that left the project drops them once the kernel's queue is drained.
  struct MovedFolder {
    std::filesystem::path from;
    std::vector<std::pair<std::filesystem::path, int>> watches;
  };
  std::unordered_map<std::uint32_t, MovedFolder> moved_away_;

  Handler handler_;
  Clock::duration tick_;
  std::mutex mutex_;
  std::condition_variable tick_wait_;
  Debouncer debouncer_;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
  std::thread debouncer_thread_;
};

}  // namespace velmora::fs_watcher
