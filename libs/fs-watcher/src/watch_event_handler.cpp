#include "velmora/fs-watcher/watch_event_handler.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::fs_watcher {

namespace fs = std::filesystem;
using util_io::log_debug;
using util_io::log_warn;

namespace {

std::optional<WatchEventKind> forwarded_kind(NotifyKind kind) {
  switch (kind) {
    case NotifyKind::create:
      return WatchEventKind::Created;
    case NotifyKind::modify_data:
    case NotifyKind::modify_metadata:
      return WatchEventKind::Modified;
    case NotifyKind::remove:
      return WatchEventKind::Removed;
    case NotifyKind::rescan:
      return WatchEventKind::Rescan;
    case NotifyKind::access:
    case NotifyKind::other:
      return std::nullopt;
  }
  return std::nullopt;
}

// The bytes of a regular file, or nothing. Opened non-blocking so that a FIFO or device left
// in the project folder cannot stall the handler thread.
std::optional<std::string> read_regular_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        content.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0) {
        bytes = std::move(content);
        break;
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  ::close(fd);
  return bytes;
}

bool is_atomic_write_temp(const fs::path& path) {
  return path.filename().native().starts_with(".~");
}

}  // namespace

void handle_watch_events(const NotifyBatch& batch, const EventSender& sender,
                         OwnWriteRegistry& registry) {
  if (!batch) {
    for (const NotifyError& error : batch.error()) {
      log_warn(kWatcherLogTarget, "watcher error: {}", error.message);
    }
    return;
  }

  // One entry per path with the kind of its last kept event, in order of first appearance.
  std::vector<WatchEvent> collapsed;
  std::unordered_map<std::string, std::size_t> index_of;
  for (const NotifyEvent& event : *batch) {
    std::optional<WatchEventKind> kind = forwarded_kind(event.kind);
    if (!kind) continue;
    auto [slot, inserted] = index_of.try_emplace(event.path.native(), collapsed.size());
    if (inserted) {
      collapsed.push_back(WatchEvent{*kind, event.path});
    } else {
      collapsed[slot->second].kind = *kind;
    }
  }

  // A rescan covers every other event of the batch: it goes first, so that a channel filled by
  // the burst that overflowed the kernel's queue refuses one of those instead.
  std::stable_partition(collapsed.begin(), collapsed.end(),
                        [](const WatchEvent& event) { return event.kind == WatchEventKind::Rescan; });

  for (WatchEvent& event : collapsed) {
    const std::string shown = event.path.string();
    if (is_atomic_write_temp(event.path)) {
      log_debug(kWatcherLogTarget, "watcher: ignoring temp file {}", shown);
      continue;
    }
    // Hash before taking the registry's lock; an unreadable file (gone, a folder) is
    // forwarded without the test, so removals always reach the consumer.
    if (std::optional<std::string> bytes = read_regular_file(event.path)) {
      if (is_own_write(registry, event.path, util_io::content_hash(*bytes))) {
        log_debug(kWatcherLogTarget, "watcher: suppressing own write {}", shown);
        continue;
      }
      // A removal whose path holds a file again was a replacement: a name exchange reports the
      // new file moved in, then the old one moved out under the same name.
      if (event.kind == WatchEventKind::Removed) event.kind = WatchEventKind::Modified;
    }
    if (sender.try_send(std::move(event)) != SendOutcome::sent) {
      log_warn(kWatcherLogTarget, "watcher: event channel full, dropping event for {}", shown);
    }
  }
}

}  // namespace velmora::fs_watcher
