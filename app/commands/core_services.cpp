#include "velmora/app/commands/core_services.hpp"

#include <mutex>

#include "velmora/app/event_emitter.hpp"
#include "velmora/app/project_cache_in_app_data.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/snapshot_ops.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// Held weakly: the watcher reactions run on a thread of their own and may still be finishing an
// event while the application is being torn down; their events are then dropped.
class AppEmitter final : public command_api::EventEmitter {
 public:
  explicit AppEmitter(App& app) : app_(app.weak_from_this()) {}
  void emit_app_event(std::string_view name, util_io::json::Value payload) override {
    if (auto app = app_.lock()) app::emit_app_event(*app, name, command_api::to_json(payload));
  }

 private:
  std::weak_ptr<App> app_;
};

// The pending pair lives in the cloud-sync state, so that the upload task (cloud sync's) takes
// it from there. No upload engine exists yet: nothing is started.
class AppCloudSync final : public command_api::CloudSyncService {
 public:
  explicit AppCloudSync(App& app) : state_(app.state<CloudSyncState>()) {}
  std::optional<bool> store_pending_sync(const fs::path& root, const std::string& display_name) override {
    auto connection = state_.connection->lock_ignoring_poison();
    if (connection->remote_name.empty()) return std::nullopt;
    const bool was_pending = connection->pending_debounced_sync.has_value();
    connection->pending_debounced_sync = std::make_pair(root, display_name);
    return was_pending;
  }
  std::string remote_name() override { return state_.connection->lock_ignoring_poison()->remote_name; }
  std::optional<std::string> remote_base() override { return state_.connection->lock_ignoring_poison()->remote_base; }
  void start_debounced_upload(std::string, std::optional<std::string>) override {}

 private:
  CloudSyncState& state_;
};

std::mutex& reactions_mutex() {
  static std::mutex mutex;
  return mutex;
}

WatchReactionsFactory& reactions_factory() {
  static WatchReactionsFactory factory;
  return factory;
}

}  // namespace

void install_watch_reactions(WatchReactionsFactory factory) {
  std::lock_guard lock(reactions_mutex());
  reactions_factory() = std::move(factory);
}

command_api::CoreServices core_services(App& app) {
  command_api::CoreServices services;
  services.events = std::make_shared<AppEmitter>(app);
  // Automatic snapshots run on the blocking pool; the save never waits for them.
  services.snapshots = command_api::store_snapshot_service([weak = app.weak_from_this()](std::function<void()> task) {
    if (auto app = weak.lock()) app->runtime().spawn_blocking(std::move(task));
  });
  services.cloud_sync = std::make_shared<AppCloudSync>(app);
  services.cache_dir = [weak = app.weak_from_this()](const fs::path& root) -> std::optional<fs::path> {
    auto app = weak.lock();
    if (!app) return std::nullopt;
    return project_cache_in_app_data(*app, root);
  };
  services.app_setting_string = [&app](std::string_view key) { return read_setting_string(app, key); };
  {
    std::lock_guard lock(reactions_mutex());
    if (reactions_factory()) services.start_watch_reactions = reactions_factory()(app);
  }
  return services;
}

command_api::ProjectStates project_states(App& app) {
  return command_api::ProjectStates{app.state<BinderState>(),     app.state<SearchState>(),
                                    app.state<SnapshotState>(),   app.state<SpellcheckState>(),
                                    app.state<HashRegistryState>(), app.state<BackupState>(),
                                    app.state<WatcherState>()};
}

}  // namespace velmora::app
