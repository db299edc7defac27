/*
 * Supplies the pieces the application object falls back on, an event sink that drops events and a
 * version string, and fills them in before App is used.
 */
#include "velmora/app/app.hpp"

#include <algorithm>
#include <utility>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.0.0"
#endif

namespace velmora::app {

namespace {

class NullEventSink final : public EventSink {
 public:
  std::expected<void, std::string> emit(std::string_view, const Json&) override { return {}; }
};

}  // namespace

std::shared_ptr<EventSink> null_event_sink() { return std::make_shared<NullEventSink>(); }

std::string_view build_version() { return VELMORA_VERSION; }

// settings_ and runtime_ read options_, because the parameter has already been moved from;
// options_ must therefore stay declared before both in the class.
App::App(AppOptions options)
    : options_(std::move(options)),
      settings_(options_.folders.settings_file()),
      runtime_(std::make_unique<Runtime>(options_.worker_threads, options_.blocking_threads)) {
  if (options_.version.empty()) {
    options_.version = std::string(build_version());
  }
  // With a sink put in place of null, later code can emit without testing the pointer.
  if (!options_.events) {
    options_.events = null_event_sink();
  }
  if (!options_.clock) {
    options_.clock = system_clock();
  }
}

void App::allow_in_fs_scope(const std::filesystem::path& folder) {
  std::lock_guard lock(fs_scope_mutex_);
  // Adding the same folder twice leaves one entry; paths are compared as written, without
  // resolving them.
  if (std::find(fs_scope_.begin(), fs_scope_.end(), folder) == fs_scope_.end()) {
    fs_scope_.push_back(folder);
  }
}

std::vector<std::filesystem::path> App::fs_scope() const {
  // The caller gets a copy made under the lock, so it can iterate while another thread adds a
  // folder.
  std::lock_guard lock(fs_scope_mutex_);
  return fs_scope_;
}

}  // namespace velmora::app
