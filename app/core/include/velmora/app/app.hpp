// App: the application handle. It owns what lives for the whole process — the managed states,
// the settings store, the folders, the asynchronous runtime, the command bodies and the event
// sink through which events reach the windows — and is shared (AppHandle) by every command
// body, background task and event handler. Built once by build_app; read-only afterwards except
// through the locks inside its parts, so every member function may be called from any thread.
//
// A host keeps its handle until it has joined the runtime: the runtime's threads must not be
// the ones that drop the last handle.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/command_registry.hpp"
#include "velmora/app/folders.hpp"
#include "velmora/app/json.hpp"
#include "velmora/app/managed_states.hpp"
#include "velmora/app/runtime.hpp"
#include "velmora/app/settings_store.hpp"

namespace velmora::app {

// Where events go: the window shell (every webview window and native listener) or a headless
// host. Called from any thread; must not call back into the emitter.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // An error text when the event could not be delivered (for example a refused name).
  virtual std::expected<void, std::string> emit(std::string_view event, const Json& payload) = 0;
};

// Drops every event.
std::shared_ptr<EventSink> null_event_sink();

struct AppOptions {
  AppFolders folders = AppFolders(process_env);
  std::shared_ptr<EventSink> events = null_event_sink();
  std::shared_ptr<const Clock> clock = system_clock();
  std::size_t worker_threads = 4;
  std::size_t blocking_threads = 4;
  std::string version;              // empty: the build's version
  std::string file_viewer = "xdg-open";  // shows a folder in the file viewer
};

// Always owned by a shared pointer (build_app): background tasks that may outlive a command, such
// as the folder-watcher reactions, hold it weakly.
class App : public std::enable_shared_from_this<App> {
 public:
  explicit App(AppOptions options);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppFolders& folders() const { return options_.folders; }
  ManagedStates& states() { return states_; }
  template <typename T>
  T& state() const {
    return states_.get<T>();
  }
  SettingsStore& settings() { return settings_; }
  Runtime& runtime() { return *runtime_; }
  const Clock& clock() const { return *options_.clock; }
  std::shared_ptr<const Clock> shared_clock() const { return options_.clock; }
  EventSink& events() const { return *options_.events; }
  CommandRegistry& commands() { return commands_; }
  const CommandRegistry& commands() const { return commands_; }
  const std::string& version() const { return options_.version; }
  const std::string& file_viewer() const { return options_.file_viewer; }

  // The window shell's plugins, in registration order.
  const std::vector<std::string>& plugins() const { return plugins_; }
  void register_plugin(std::string name) { plugins_.push_back(std::move(name)); }

  // Folders the interface's file access may reach (a project and everything under it). The
  // window shell checks its file-access commands against this list.
  void allow_in_fs_scope(const std::filesystem::path& folder);
  std::vector<std::filesystem::path> fs_scope() const;

  bool dispatcher_installed() const { return dispatcher_installed_; }
  void install_dispatcher() { dispatcher_installed_ = true; }

 private:
  AppOptions options_;
  ManagedStates states_;
  SettingsStore settings_;
  CommandRegistry commands_;
  std::vector<std::string> plugins_;
  bool dispatcher_installed_ = false;
  mutable std::mutex fs_scope_mutex_;
  std::vector<std::filesystem::path> fs_scope_;
  std::unique_ptr<Runtime> runtime_;  // last member: joined first on destruction
};

// The build's version, major.minor.patch.
std::string_view build_version();

}  // namespace velmora::app
