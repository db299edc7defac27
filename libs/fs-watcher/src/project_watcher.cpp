/*
 * Starts watching a project folder and returns the watcher together with the receiving end of its
 * event channel. Batches from the notifier pass through handle_watch_events, which checks them
 * against the shared registry and sends the rest. The handler owns the sender, so the channel
 * stays open while the handler lives.
 */
#include "velmora/fs-watcher/project_watcher.hpp"

#include <fmt/format.h>

#include <exception>
#include <system_error>

#include "debounced_notifier.hpp"
#include "velmora/fs-watcher/watch_event_handler.hpp"

namespace velmora::fs_watcher {

namespace fs = std::filesystem;

ProjectWatcher::ProjectWatcher(fs::path root, std::unique_ptr<DebouncedNotifier> notifier,
                               SharedOwnWriteRegistry registry)
    : root_(std::move(root)), notifier_(std::move(notifier)), registry_(std::move(registry)) {}

// Defaulted here, where DebouncedNotifier is a complete type, because unique_ptr needs that to
// delete it.
ProjectWatcher::ProjectWatcher(ProjectWatcher&&) noexcept = default;
ProjectWatcher& ProjectWatcher::operator=(ProjectWatcher&&) noexcept = default;
ProjectWatcher::~ProjectWatcher() = default;

std::expected<StartedWatcher, WatcherError> ProjectWatcher::start(const fs::path& root,
                                                                  SharedOwnWriteRegistry registry) {
  try {
    // The handler dereferences the registry, so a null one is replaced by a fresh one first.
    if (!registry) registry = std::make_shared<OwnWriteRegistry>();
    std::error_code ec;
    fs::path absolute_root = fs::absolute(root, ec);
    if (ec) return std::unexpected(WatcherError{fmt::format("cannot watch {}: {}", root.string(), ec.message())});
    // A trailing slash leaves an empty filename: "/p/" becomes "/p", while "/" has no relative
    // part and stays.
    if (!absolute_root.has_filename() && absolute_root.has_relative_path()) {
      absolute_root = absolute_root.parent_path();
    }

    // A change that finds the channel full comes back as one Rescan of the root.
    auto [sender, receiver] = make_event_channel(kEventChannelCapacity, absolute_root);
    auto handler = [sender = std::move(sender), registry](const NotifyBatch& batch) {
      handle_watch_events(batch, sender, *registry);
    };
    auto notifier = DebouncedNotifier::start(absolute_root, std::move(handler), kDebounceTime,
                                             kDebounceTick);
    if (!notifier) return std::unexpected(notifier.error());
    return StartedWatcher{
        ProjectWatcher(std::move(absolute_root), std::move(*notifier), std::move(registry)),
        std::move(receiver)};
  } catch (const std::exception& error) {
    return std::unexpected(WatcherError{error.what()});
  }
}

}  // namespace velmora::fs_watcher
