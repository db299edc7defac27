// The reaction to lost watcher events (the kernel's queue overflowed): the whole project folder
// is compared with the binder and the index, and the page is told to reload its binder when
// anything changed. Runs on the reaction task's thread, like every other reaction.
#pragma once

#include <string_view>

#include "velmora/command-api/watcher_react.hpp"

namespace velmora::command_api::watcher_react_detail {

inline constexpr std::string_view kBinderReloadEvent = "binder-reload";

// Applies, one at a time through apply_watcher_batch, what the lost events would have brought:
// a folder or file without a node as created, a document or canvas whose bytes differ from its
// index row as modified, a document or image whose file is gone as removed. Then emits
// binder-reload (null payload) when the binder or the index changed.
void rescan_project(const WatcherTask& task);

}  // namespace velmora::command_api::watcher_react_detail
