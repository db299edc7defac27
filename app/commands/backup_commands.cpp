// Backups, restore and project archives: decode, call the command layer, encode. Archive work
// runs on the blocking pool; a backup's file work runs in its own task.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/commands/backup_schedule.hpp"
#include "velmora/app/commands/core_services.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/backup_ops.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

// The decoder's array form and the aggregate initialisation below both rely on this member order:
// archive first, destination second. Both members are text, so swapping them would still compile.
struct RestoreArgs {
  std::string zip_path;
  std::string destination;
};

// An object with zip_path and destination (any order, unknown keys skipped), or an array of the
// two texts in that order.
template <>
struct ArgDecoder<RestoreArgs> {
  // The array form is tested first and checks its length before its items: ["a.zip"] gives
  // "invalid length 1, expected struct RestoreArgs with 2 elements", while two items of which one
  // is a number give the type error.
  static std::expected<RestoreArgs, std::string> decode(const Json& v) {
    if (v.is_array()) {
      if (v.size() != 2) {
        return std::unexpected(fmt::format("invalid length {}, expected struct RestoreArgs with 2 elements", v.size()));
      }
      for (const Json& item : v) {
        if (!item.is_string()) return std::unexpected(invalid_type(item, "a string"));
      }
      return RestoreArgs{v[0].get<std::string>(), v[1].get<std::string>()};
    }
    if (!v.is_object()) return std::unexpected(invalid_type(v, "struct RestoreArgs"));
    // Keys are checked in this fixed order, whatever their order in the input, so an empty object
    // reports "missing field `zip_path`" and not the destination.
    for (const char* key : {"zip_path", "destination"}) {
      auto it = v.find(key);
      if (it == v.end()) return std::unexpected(fmt::format("missing field `{}`", key));
      if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
    }
    // The loop above has proved that both keys exist. That matters because v is const, and
    // operator[] on a const Json must not be given a missing key.
    return RestoreArgs{v["zip_path"].get<std::string>(), v["destination"].get<std::string>()};
  }
};

namespace {

// The manual backup's cloud upload: nothing until cloud sync exists.
void upload_backup_stand_in(const fs::path&, const fs::path&) {}

// Built afresh for each use, both for a manual backup and for the scheduler, on top of the core
// services that the save road uses too.
command_api::BackupServices backup_services(App& app) {
  command_api::BackupServices services;
  services.core = core_services(app);
  services.upload_backup = upload_backup_stand_in;
  return services;
}

// File names need not be valid UTF-8, and Json throws when it serialises text that is not. The
// lossy conversion keeps such a path from breaking the reply.
std::string text_of(const fs::path& p) { return util_io::utf8_lossy(p.string()); }

// Drops the reason of a failed lookup and gives none, so an import still starts without the data
// folder and the command layer receives an empty optional.
std::optional<fs::path> app_data_dir(App& app) {
  auto data = app.folders().data_dir();
  if (!data) return std::nullopt;
  return *data;
}

CommandResult reply_of(std::expected<fs::path, CommandError> result) {
  if (!result) return std::unexpected(Rejection(std::move(result.error())));
  return Json(text_of(*result));
}

}  // namespace

// The scheduler lives as long as the returned pointer. The pointer is typed void to hide the local
// struct, but its deleter still knows the real type, so releasing the last copy destroys the
// scheduler and then the handle.
std::shared_ptr<void> start_scheduled_backup(const AppHandle& app) {
  struct Running {
    explicit Running(const AppHandle& handle)
        : app(handle),
          scheduler(handle->state<BinderState>(), handle->state<BackupState>(), backup_services(*handle),
                    handle->state<BackupIntervalState>().minutes) {}
    // Must stay declared before the scheduler: members are destroyed in reverse order, so the
    // handle is still held while the scheduler, which was given the application's states, is being
    // torn down.
    AppHandle app;
    command_api::BackupScheduler scheduler;
  };
  return std::make_shared<Running>(app);
}

void register_backup_commands(CommandRegistry& registry) {
  registry.add<std::optional<std::string>>(
      "run_backup_cmd", [](CommandContext& ctx, std::optional<std::string> label) -> CommandResult {
        // This runs inside the handler, with no deferred reply: the caller gets the finished entry
        // or the error. A missing label is passed on as an empty optional.
        auto entry = command_api::run_backup(ctx.app().state<BinderState>(), ctx.app().state<BackupState>(),
                                             backup_services(ctx.app()), label);
        if (!entry) return std::unexpected(Rejection(std::move(entry.error())));
        return command_api::backup_entry_to_json(*entry);
      });

  registry.add<>("list_backups", [](CommandContext& ctx) -> CommandResult {
    auto entries = command_api::list_backups(ctx.app().state<BinderState>(), ctx.app().state<BackupState>());
    if (!entries) return std::unexpected(Rejection(std::move(entries.error())));
    // Starts as an explicit array because a default Json is null; with no backups the interface
    // gets [] and not null.
    Json out = Json::array();
    for (const auto& e : *entries) out.push_back(command_api::backup_entry_to_json(e));
    return out;
  });

  registry.add<std::uint64_t>("set_backup_schedule", [](CommandContext& ctx, std::uint64_t minutes) -> CommandResult {
    // Sets the same minutes field that start_scheduled_backup hands to its scheduler, so the two
    // must keep using one BackupIntervalState.
    auto set = command_api::set_backup_schedule(ctx.app().state<BackupIntervalState>().minutes, minutes);
    if (!set) return std::unexpected(Rejection(std::move(set.error())));
    return Json(nullptr);
  });

  registry.add<>("get_project_backup_dir", [](CommandContext& ctx) -> CommandResult {
    auto view = command_api::get_project_backup_dir(ctx.app().state<BinderState>(), ctx.app().state<BackupState>(),
                                                    core_services(ctx.app()));
    if (!view) return std::unexpected(Rejection(std::move(view.error())));
    return command_api::backup_dir_view_to_json(*view);
  });

  registry.add<std::optional<std::string>>(
      "set_project_backup_dir", [](CommandContext& ctx, std::optional<std::string> dir) -> CommandResult {
        // Replies with the folder the command layer returns, which need not be spelled like the
        // argument; the argument may also be none.
        return reply_of(command_api::set_project_backup_dir(ctx.app().state<BinderState>(),
                                                            ctx.app().state<BackupState>(), core_services(ctx.app()), dir));
      });

  registry.add<RestoreArgs>("restore_backup_cmd", [](CommandContext&, RestoreArgs args) -> CommandResult {
    // The dispatcher refuses NUL bytes only under path keys; neither "destination" nor the
    // array form is one, and a path cut short at its NUL names another archive or folder.
    for (const std::string* path : {&args.zip_path, &args.destination}) {
      if (path->find('\0') != std::string::npos) {
        return std::unexpected(Rejection(CommandError::invalid_input(
            "path holds a NUL byte: " + Json(*path).dump(-1, ' ', false, Json::error_handler_t::replace))));
      }
    }
    return reply_of(command_api::restore_backup(fs::path(args.zip_path), fs::path(args.destination)));
  });

  registry.add_deferred<std::string>(
      "export_project_archive_cmd", [](CommandContext& ctx, ReplyOnce reply, std::string dest) {
        // The root is read before the task is queued. Without one the reply is rejected at once
        // and no task starts; with one, the task keeps its own copy and does not look at the
        // binder state again.
        auto root = command_api::open_binder_root(ctx.app().state<BinderState>());
        if (!root) return reply.reject(Rejection(std::move(root.error())));
        command_api::run_blocking_task<bool>(
            blocking_pool(ctx.handle()),
            [root = *root, dest = fs::path(dest)]() -> std::expected<bool, CommandError> {
              auto done = command_api::export_project_archive(root, dest);
              if (!done) return std::unexpected(std::move(done.error()));
              // The export yields no value, but the task type wants one, so true stands for
              // success. The completion ignores it and resolves with null.
              return true;
            },
            [reply](std::expected<bool, CommandError> result) {
              if (!result) return reply.reject(Rejection(std::move(result.error())));
              reply.resolve(Json(nullptr));
            });
      });

  registry.add_deferred<std::string, std::string>(
      "import_project_archive_cmd", [](CommandContext& ctx, ReplyOnce reply, std::string archive, std::string dest) {
        command_api::run_blocking_task<fs::path>(
            blocking_pool(ctx.handle()),
            [archive = std::move(archive), dest = fs::path(dest), data = app_data_dir(ctx.app())] {
              return command_api::import_project_archive(archive, dest, data);
            },
            [reply, dest](std::expected<fs::path, CommandError> result) {
              if (!result) return reply.reject(Rejection(std::move(result.error())));
              reply.resolve(Json(util_io::utf8_lossy(dest)));
            });
      });
}

}  // namespace velmora::app
