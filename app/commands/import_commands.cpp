// Importing a manuscript as a new project: decode, run the import on the blocking pool, then
// open the imported project as every open does (cache migration, open, file access, states).
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/app/commands/install_opened_project.hpp"
#include "velmora/app/project_cache_in_app_data.hpp"
#include "velmora/app/text.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/import_ops.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace fs = std::filesystem;
using command_api::kImportLogTarget;

namespace {

// The format is detected on the calling thread before anything is queued, so a source that is not
// recognised is rejected at once and the blocking pool only ever sees one with a known format.
void import_detect_cmd(CommandContext& ctx, ReplyOnce reply, std::string source_path) {
  fs::path source(source_path);
  auto format = command_api::detect_import_source(source);
  if (!format) return reply.reject(Rejection(std::move(format.error())));
  // The task and the callback own copies of the path, the format and the reply, because this
  // function may have returned by the time they run.
  command_api::run_blocking_task<command_api::ImportDetect>(
      blocking_pool(ctx.handle()),
      [source, format = *format] { return command_api::import_detect_task(source, format); },
      [reply](std::expected<command_api::ImportDetect, CommandError> result) {
        if (!result) {
          // An internal error is worded by import_join_error, as a failure of the task itself; the
          // other kinds reach the interface unchanged.
          if (result.error().kind == command_api::ErrorKind::internal) {
            return reply.reject(Rejection(command_api::import_join_error(result.error())));
          }
          return reply.reject(Rejection(std::move(result.error())));
        }
        reply.resolve(command_api::import_detect_to_json(*result));
      });
}

void import_project_cmd(CommandContext& ctx, ReplyOnce reply, std::string source_path, std::string dest_path,
                        std::string name, std::optional<std::string> language) {
  util_io::log_info(kImportLogTarget, "import start: source={} dest={}", source_path, dest_path);
  // The callback outlives this call, so it captures its own handle to the application rather than
  // the context.
  AppHandle handle = ctx.handle();
  command_api::run_blocking_task<std::string>(
      blocking_pool(handle),
      [source = fs::path(source_path), dest = fs::path(dest_path), name, language] {
        return command_api::import_project_task(source, dest, name, language);
      },
      [reply, handle](std::expected<std::string, CommandError> result) {
        if (!result) {
          if (result.error().kind == command_api::ErrorKind::internal) {
            util_io::log_error(kImportLogTarget, "import task join failed: {}", result.error().message);
            return reply.reject(Rejection(command_api::import_join_error(result.error())));
          }
          return reply.reject(Rejection(std::move(result.error())));
        }
        // The task's result is the root folder of the new project. The steps below depend on their
        // order: the cache folder is settled first because both the open and the install take it.
        const fs::path root(*result);
        const std::optional<fs::path> cache = project_cache_in_app_data(*handle, root);
        auto opened = command_api::open_imported_project(root, cache);
        // A failed open rejects here, before file access is widened or the states change, so the
        // project that was open until now stays installed.
        if (!opened) return reply.reject(Rejection(std::move(opened.error())));
        // The name is copied now because the opened project is moved into install_opened_project
        // below and must not be read after that.
        const std::string project_name = opened->settings.name;
        handle->allow_in_fs_scope(root);
        // This callback does not run from the command queue, so it relies on the lock inside
        // install_opened_project to keep it from interleaving with an open or a creation.
        install_opened_project(*handle, std::move(*opened), cache);
        util_io::log_info(kImportLogTarget, "import done: project={} root={}", project_name, *result);
        Json reply_value = Json::object();
        reply_value["root"] = *result;
        reply_value["name"] = project_name;
        reply.resolve(std::move(reply_value));
      });
}

}  // namespace

void register_import_commands(CommandRegistry& registry) {
  registry.add_deferred<std::string>("import_detect_cmd", import_detect_cmd);
  // The template arguments repeat the handler's parameters after the reply, in the same order; the
  // language is optional, so a call may leave it out.
  registry.add_deferred<std::string, std::string, std::string, std::optional<std::string>>("import_project_cmd",
                                                                                          import_project_cmd);
}

}  // namespace velmora::app
