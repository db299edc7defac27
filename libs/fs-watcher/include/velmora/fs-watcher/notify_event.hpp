// What the platform notifier reports, before the watcher's own filtering: raw change events
// with their kind and absolute path, or errors. A debounced batch is either events or errors.
// Plain values.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::fs_watcher {

// `rescan`: the kernel dropped events (its queue overflowed), so nothing below the path (the
// root) can be trusted to have been reported; its watches have been added again.
enum class NotifyKind { create, modify_data, modify_metadata, remove, access, other, rescan };

struct NotifyEvent {
  NotifyKind kind;
  std::filesystem::path path;

  friend bool operator==(const NotifyEvent&, const NotifyEvent&) = default;
};

struct NotifyError {
  std::string message;

  friend bool operator==(const NotifyError&, const NotifyError&) = default;
};

using NotifyBatch = std::expected<std::vector<NotifyEvent>, std::vector<NotifyError>>;

}  // namespace velmora::fs_watcher
