// A built application over a temporary application-data folder, with the events it emits
// recorded, and a helper that makes one call and waits for its reply.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "velmora/app/build_app.hpp"
#include "velmora/app/commands/register_all.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app::testing {

struct RecordedEvent {
  std::string name;
  Json payload;
};

class RecordingEvents final : public EventSink {
 public:
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (on_emit) on_emit(event);
    events_.push_back({std::string(event), payload});
    return {};
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::function<void(std::string_view)> on_emit;

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

inline EnvLookup env_with_data_dir(std::filesystem::path data) {
  return [data = std::move(data)](std::string_view name) -> std::optional<std::string> {
    if (name == "VELMORA_DATA_DIR") return data.string();
    if (name == "VELMORA_RESOURCE_DIR") return (data / "resources").string();
    return std::nullopt;
  };
}

struct TestApp {
  util_io::testing::TempDir dir;
  std::shared_ptr<RecordingEvents> events = std::make_shared<RecordingEvents>();
  AppHandle app;

  explicit TestApp(const RegisterCommands& register_commands = register_all_commands) {
    // The bundled help corpus where the resource folder would hold it, for build_app to read
    // once; removed again with the folders made for it, so the data folder is as a first start
    // finds it.
    namespace fs = std::filesystem;
    const fs::path corpus = data_dir() / "resources" / "help-corpus";
    fs::create_directories(corpus);
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "app/resources/help-corpus/corpus.json", corpus / "corpus.json");
    AppOptions options;
    options.folders = AppFolders(env_with_data_dir(data_dir()));
    options.events = events;
    options.file_viewer = "true";
    app = build_app(std::move(options), register_commands);
    std::error_code left;  // a folder that is not empty stays
    for (const fs::path& made : {corpus / "corpus.json", corpus, corpus.parent_path(), data_dir()}) fs::remove(made, left);
  }
  ~TestApp() { app->runtime().join(); }

  std::filesystem::path data_dir() const { return dir.path() / "data"; }

  // Sends one call; the future holds the reply. `handled` tells whether the name was known.
  std::future<Reply> send(std::string name, Payload payload, bool* handled = nullptr) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Call call{std::move(name), std::move(payload), "main", [promise](Reply r) { promise->set_value(std::move(r)); }};
    bool ok = invoke_handler(app, std::move(call));
    if (handled) *handled = ok;
    return future;
  }

  Reply call(std::string name, Json args = Json::object()) {
    auto future = send(std::move(name), Payload::json(std::move(args)));
    return future.get();
  }
};

}  // namespace velmora::app::testing
