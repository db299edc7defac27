// The distraction-free background: the download of a picture or video from the web, and the
// one stored background file. Decode, call the command layer on the blocking pool, encode.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/command-api/df_background.hpp"
#include "velmora/command-api/url_download.hpp"

namespace velmora::app {

namespace {

namespace fs = std::filesystem;

// A lookup failure becomes an internal CommandError with the folder layer's message appended, so
// the caller sees which step failed and why.
std::expected<fs::path, CommandError> resolved_backgrounds_dir(const App& app) {
  auto data = app.folders().data_dir();
  if (!data) return std::unexpected(CommandError::internal("could not resolve app data dir: " + data.error().message));
  return command_api::backgrounds_dir(*data);
}

// Exactly one of reject and resolve runs per call. The reply is taken by non-const reference,
// which is why the completion lambdas that hold a copy are marked mutable.
void reply_with(ReplyOnce& reply, std::expected<Json, CommandError> result) {
  if (!result) return reply.reject(Rejection(std::move(result.error())));
  reply.resolve(std::move(*result));
}

}  // namespace

void register_background_commands(CommandRegistry& registry) {
  // The handler returns before the download ends. The task therefore owns the address, and the
  // completion owns a copy of the reply; neither may capture the context, which is a reference.
  registry.add_deferred<std::string>("download_url_cmd", [](CommandContext& ctx, ReplyOnce reply, std::string url) {
    command_api::run_blocking_task<Json>(
        blocking_pool(ctx.handle()),
        [url = std::move(url)]() -> std::expected<Json, CommandError> {
          auto bytes = command_api::download_url(url);
          if (!bytes) return std::unexpected(std::move(bytes.error()));
          return Json(std::move(*bytes));
        },
        [reply](std::expected<Json, CommandError> result) mutable { reply_with(reply, std::move(result)); });
  });

  registry.add_deferred<std::vector<std::uint8_t>, std::string>(
      "save_df_background_cmd", [](CommandContext& ctx, ReplyOnce reply, std::vector<std::uint8_t> bytes, std::string ext) {
        command_api::run_blocking_task<Json>(
            blocking_pool(ctx.handle()),
            [folder = resolved_backgrounds_dir(ctx.app()), bytes = std::move(bytes),
             ext = std::move(ext)]() -> std::expected<Json, CommandError> {
              // The error is copied, not moved: the closure is not mutable, so its captures are
              // const. Returning it here lets the completion below handle folder and save failures
              // alike.
              if (!folder) return std::unexpected(folder.error());
              auto name = command_api::save_df_background(*folder, bytes, ext);
              if (!name) return std::unexpected(std::move(name.error()));
              return Json(std::move(*name));
            },
            [reply](std::expected<Json, CommandError> result) mutable { reply_with(reply, std::move(result)); });
      });

  registry.add_deferred<>("clear_df_background_cmd", [](CommandContext& ctx, ReplyOnce reply) {
    command_api::run_blocking_task<Json>(
        blocking_pool(ctx.handle()),
        [folder = resolved_backgrounds_dir(ctx.app())]() -> std::expected<Json, CommandError> {
          // Stopping here keeps the removal from running without a folder. In this body an
          // unresolved folder is the one case that produces an error; otherwise the reply is null.
          if (!folder) return std::unexpected(folder.error());
          command_api::remove_previous_backgrounds(*folder);
          return Json(nullptr);
        },
        [reply](std::expected<Json, CommandError> result) mutable { reply_with(reply, std::move(result)); });
  });
}

}  // namespace velmora::app
