#include "debounced_notifier.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <system_error>

#include "velmora/fs-watcher/watch_event_handler.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::fs_watcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_DELETE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string system_message(int error) { return std::system_category().message(error); }

std::string watch_failure(const fs::path& dir, int error) {
  std::string text = fmt::format("cannot watch {}: {}", dir.string(), system_message(error));
  if (error == ENOSPC) text += " (inotify watch limit reached: raise fs.inotify.max_user_watches)";
  return text;
}

bool is_within(const fs::path& candidate, const fs::path& dir) {
  const std::string& c = candidate.native();
  const std::string& d = dir.native();
  return c.size() >= d.size() && c.compare(0, d.size(), d) == 0 &&
         (c.size() == d.size() || c[d.size()] == '/' || d.ends_with('/'));
}

}  // namespace

DebouncedNotifier::DebouncedNotifier(Handler handler, Clock::duration timeout,
                                     Clock::duration tick)
    : handler_(std::move(handler)), tick_(tick), debouncer_(timeout) {}

std::expected<std::unique_ptr<DebouncedNotifier>, WatcherError> DebouncedNotifier::start(
    const fs::path& root, Handler handler, Clock::duration timeout, Clock::duration tick) {
  std::unique_ptr<DebouncedNotifier> notifier(
      new DebouncedNotifier(std::move(handler), timeout, tick));
  notifier->inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notifier->inotify_fd_ < 0) {
    return std::unexpected(WatcherError{"cannot create inotify instance: " + system_message(errno)});
  }
  notifier->wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notifier->wake_fd_ < 0) {
    return std::unexpected(WatcherError{"cannot create wake-up descriptor: " + system_message(errno)});
  }
  notifier->root_ = root;
  if (auto watched = notifier->add_watch(root, true); !watched) {
    return std::unexpected(WatcherError{watched.error().message});
  }
  Collected initial;
  notifier->watch_tree_below(root, false, initial);
  notifier->publish(std::move(initial));

  notifier->reader_ = std::thread([raw = notifier.get()] { raw->read_loop(); });
  try {
    notifier->debouncer_thread_ = std::thread([raw = notifier.get()] { raw->debounce_loop(); });
  } catch (const std::system_error& error) {
    return std::unexpected(WatcherError{std::string("cannot start watcher thread: ") + error.what()});
  }
  return notifier;
}

DebouncedNotifier::~DebouncedNotifier() {
  stopping_.store(true);
  {
    // Taken so that the debouncing thread cannot miss the flag between its check and its wait.
    std::lock_guard lock(mutex_);
  }
  tick_wait_.notify_all();
  if (wake_fd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
  if (reader_.joinable()) reader_.join();
  if (debouncer_thread_.joinable()) debouncer_thread_.join();
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

std::expected<void, NotifyError> DebouncedNotifier::add_watch(const fs::path& dir, bool is_root) {
  // Links inside the project are not followed: they may point outside it or form a loop.
  std::uint32_t mask = is_root ? kWatchMask : kWatchMask | IN_DONT_FOLLOW;
  int wd = ::inotify_add_watch(inotify_fd_, dir.c_str(), mask);
  if (wd < 0) return std::unexpected(NotifyError{watch_failure(dir, errno)});
  dir_of_watch_[wd] = dir;
  watch_of_dir_[dir] = wd;
  return {};
}

void DebouncedNotifier::watch_tree_below(const fs::path& dir, bool report_entries,
                                         Collected& out) {
  std::error_code ec;
  fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    // A folder that vanished right after it appeared needs no watches.
    if (ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
      out.errors.push_back(NotifyError{fmt::format("cannot list {}: {}", dir.string(), ec.message())});
    }
    return;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    // Watch a folder before its contents are listed, so nothing created meanwhile is missed.
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
      if (auto watched = add_watch(entry.path(), false); !watched) {
        out.errors.push_back(watched.error());
      }
    }
    if (report_entries) out.events.push_back(NotifyEvent{NotifyKind::create, entry.path()});
  }
}

void DebouncedNotifier::unwatch_tree(const fs::path& dir) {
  for (auto it = watch_of_dir_.lower_bound(dir); it != watch_of_dir_.end();) {
    if (!is_within(it->first, dir)) break;
    ::inotify_rm_watch(inotify_fd_, it->second);
    dir_of_watch_.erase(it->second);
    it = watch_of_dir_.erase(it);
  }
}

void DebouncedNotifier::folder_moved_from(std::uint32_t cookie, const fs::path& dir) {
  MovedFolder& moved = moved_away_[cookie];
  moved.from = dir;
  for (auto it = watch_of_dir_.lower_bound(dir); it != watch_of_dir_.end();) {
    if (!is_within(it->first, dir)) break;
    moved.watches.emplace_back(it->first, it->second);
    it = watch_of_dir_.erase(it);
  }
}

bool DebouncedNotifier::folder_moved_to(std::uint32_t cookie, const fs::path& dir) {
  auto moved = moved_away_.find(cookie);
  if (cookie == 0 || moved == moved_away_.end()) return false;
  unwatch_tree(dir);  // a folder the move replaced
  const std::size_t old_length = moved->second.from.native().size();
  for (const auto& [old_path, wd] : moved->second.watches) {
    fs::path new_path(dir.native() + old_path.native().substr(old_length));
    dir_of_watch_[wd] = new_path;
    watch_of_dir_[std::move(new_path)] = wd;
  }
  moved_away_.erase(moved);
  return true;
}

// Folders whose move found no arrival left the project; their watches would report what
// happens to them elsewhere under paths inside it. A watch that was taken up again (the folder
// came back under another move) stays.
void DebouncedNotifier::forget_folders_moved_away() {
  for (const auto& [cookie, moved] : moved_away_) {
    for (const auto& [old_path, wd] : moved.watches) {
      auto dir = dir_of_watch_.find(wd);
      if (dir == dir_of_watch_.end()) continue;
      auto back = watch_of_dir_.find(dir->second);
      if (back != watch_of_dir_.end() && back->second == wd) continue;
      ::inotify_rm_watch(inotify_fd_, wd);
      dir_of_watch_.erase(dir);
    }
  }
  moved_away_.clear();
}

void DebouncedNotifier::translate(const inotify_event& raw, Collected& out) {
  if (raw.mask & IN_Q_OVERFLOW) {
    out.errors.push_back(NotifyError{"inotify event queue overflowed: some changes were missed"});
    // A folder whose creation was among the lost events has no watch: every folder is watched
    // again (a folder already watched keeps its watch), and the consumer compares the whole tree.
    watch_tree_below(root_, false, out);
    out.events.push_back(NotifyEvent{NotifyKind::rescan, root_});
    return;
  }
  auto dir = dir_of_watch_.find(raw.wd);
  if (dir == dir_of_watch_.end()) return;
  if (raw.mask & IN_IGNORED) {
    auto back = watch_of_dir_.find(dir->second);
    if (back != watch_of_dir_.end() && back->second == raw.wd) watch_of_dir_.erase(back);
    dir_of_watch_.erase(dir);
    return;
  }
  // Events about the watched folder itself are reported by its parent's watch.
  if (raw.len == 0 || raw.name[0] == '\0') return;
  fs::path path = dir->second / raw.name;
  const bool is_dir = (raw.mask & IN_ISDIR) != 0;

  if (raw.mask & IN_CREATE) {
    out.events.push_back(NotifyEvent{NotifyKind::create, path});
    if (is_dir) {
      if (auto watched = add_watch(path, false); watched) {
        // Whatever was put in the new folder before its watch existed is reported as new.
        watch_tree_below(path, true, out);
      } else if (fs::exists(path)) {
        out.errors.push_back(watched.error());
      }
    }
  }
  if (raw.mask & IN_MOVED_TO) {
    // A rename says nothing of whether it replaced a file (editors and sync tools save that
    // way); it is reported as a creation and the consumer treats a known path as modified.
    out.events.push_back(NotifyEvent{NotifyKind::create, path});
    // A folder renamed within the project keeps its watches, which follow it in the kernel:
    // dropping and re-adding them would lose what was written in it meanwhile. A folder from
    // outside is new to the watcher: what it holds is reported, as for a new folder.
    if (is_dir && !folder_moved_to(raw.cookie, path)) {
      unwatch_tree(path);
      if (auto watched = add_watch(path, false); watched) {
        watch_tree_below(path, true, out);
      } else if (fs::exists(path)) {
        out.errors.push_back(watched.error());
      }
    }
  }
  if (raw.mask & IN_MODIFY) out.events.push_back(NotifyEvent{NotifyKind::modify_data, path});
  if (raw.mask & IN_ATTRIB) out.events.push_back(NotifyEvent{NotifyKind::modify_metadata, path});
  if (raw.mask & (IN_DELETE | IN_MOVED_FROM)) {
    out.events.push_back(NotifyEvent{NotifyKind::remove, path});
    if (is_dir && (raw.mask & IN_MOVED_FROM)) folder_moved_from(raw.cookie, path);
  }
}

void DebouncedNotifier::publish(Collected&& collected) {
  if (collected.events.empty() && collected.errors.empty()) return;
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(mutex_);
  for (NotifyError& error : collected.errors) debouncer_.add_error(std::move(error));
  for (NotifyEvent& event : collected.events) debouncer_.add_event(std::move(event), now);
}

void DebouncedNotifier::read_loop() {
  alignas(inotify_event) char buffer[64 * 1024];
  pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (!stopping_.load()) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      publish(Collected{{}, {NotifyError{"cannot wait for inotify events: " + system_message(errno)}}});
      return;
    }
    if (fds[1].revents != 0 || stopping_.load()) return;
    Collected collected;
    for (;;) {
      ssize_t got = ::read(inotify_fd_, buffer, sizeof buffer);
      if (got <= 0) {
        if (got < 0 && errno == EINTR) continue;
        break;
      }
      try {
        for (char* at = buffer; at < buffer + got;) {
          const auto* raw = reinterpret_cast<const inotify_event*>(at);
          translate(*raw, collected);
          at += sizeof(inotify_event) + raw->len;
        }
      } catch (const std::exception& error) {
        collected.errors.push_back(NotifyError{std::string("cannot read inotify events: ") + error.what()});
      }
    }
    // Both halves of a rename are queued together, so by now a move within the project has
    // found its arrival.
    forget_folders_moved_away();
    publish(std::move(collected));
  }
}

void DebouncedNotifier::debounce_loop() {
  std::unique_lock lock(mutex_);
  while (!stopping_.load()) {
    tick_wait_.wait_for(lock, tick_, [&] { return stopping_.load(); });
    if (stopping_.load()) break;
    std::vector<NotifyBatch> batches = debouncer_.take_ready(Clock::now());
    if (batches.empty()) continue;
    lock.unlock();
    for (const NotifyBatch& batch : batches) {
      if (stopping_.load()) break;
      try {
        handler_(batch);
      } catch (const std::exception& error) {
        util_io::log_warn(kWatcherLogTarget, "watcher error: {}", error.what());
      }
    }
    lock.lock();
  }
}

}  // namespace velmora::fs_watcher
