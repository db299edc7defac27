// The statistics dialog's figures and the home screen's badge. Both count on the runtime's
// blocking pool and answer from there, so no command thread waits on the files.
#include <memory>
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/arguments.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/app/states.hpp"
#include "velmora/command-api/statistics.hpp"

namespace velmora::app {

template <>
struct ArgDecoder<command_api::StatsScope> {
  static std::expected<command_api::StatsScope, std::string> decode(const Json& v) {
    auto scope = command_api::read_stats_scope(command_api::to_strict_value(v));
    if (!scope) return std::unexpected(scope.error().description);
    return std::move(*scope);
  }
};

namespace {

// The blocking pool, kept alive by the application handle for as long as a task is queued.
// The part-of-speech engine a language state holds. The writing aids' engines do not exist
// yet, so none is ever ready and posCounts stays null until they hand one over here.
std::shared_ptr<const command_api::PosEngine> pos_engine(const LanguageEngineHandle&) { return nullptr; }

}  // namespace

void register_statistics_commands(CommandRegistry& registry) {
  registry.add_deferred<command_api::StatsScope, std::string>(
      "project_statistics_cmd",
      [](CommandContext& ctx, ReplyOnce reply, command_api::StatsScope scope, std::string lang) {
        App& app = ctx.app();
        command_api::compute_project_statistics(
            lang, scope, app.state<BinderState>(), pos_engine(app.state<PosEnState>()),
            pos_engine(app.state<PosEsState>()), blocking_pool(ctx.handle()),
            [reply](std::expected<command_api::ProjectStatistics, CommandError> result) {
              if (!result) return reply.reject(Rejection(std::move(result.error())));
              reply.resolve(command_api::project_statistics_to_json(*result));
            });
      });

  registry.add_deferred<std::string>(
      "home_project_quick_stats_cmd", [](CommandContext& ctx, ReplyOnce reply, std::string path) {
        command_api::run_blocking_task<command_api::QuickStats>(
            blocking_pool(ctx.handle()), [path = std::filesystem::path(path)] { return command_api::quick_stats_task(path); },
            [reply](std::expected<command_api::QuickStats, CommandError> result) {
              if (!result) return reply.reject(Rejection(std::move(result.error())));
              reply.resolve(command_api::quick_stats_to_json(*result));
            });
      });
}

}  // namespace velmora::app
