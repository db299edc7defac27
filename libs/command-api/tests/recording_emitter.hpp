// An event emitter that keeps every event in order, each payload encoded as the application
// sends it, for the tests to read.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

class RecordingEmitter final : public EventEmitter {
 public:
  struct Event {
    std::string name;
    Json payload;
  };
  void emit_app_event(std::string_view name, util_io::json::Value payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(name), to_json(payload)});
  }
  std::vector<Event> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.name);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace velmora::command_api
