#include "velmora/app/app.hpp"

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

App::App(AppOptions options)
    : options_(std::move(options)),
      settings_(options_.folders.settings_file()),
      runtime_(std::make_unique<Runtime>(options_.worker_threads, options_.blocking_threads)) {
  if (options_.version.empty()) {
    options_.version = std::string(build_version());
  }
  if (!options_.events) {
    options_.events = null_event_sink();
  }
  if (!options_.clock) {
    options_.clock = system_clock();
  }
}

}  // namespace velmora::app
