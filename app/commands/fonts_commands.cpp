// The system font list, asked of fontconfig on the blocking pool at every call.
#include <string>
#include <vector>

#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/blocking_pool.hpp"
#include "velmora/command-api/system_fonts.hpp"

namespace velmora::app {

void register_fonts_commands(CommandRegistry& registry) {
  registry.add_deferred<>("list_system_fonts", [](CommandContext& ctx, ReplyOnce reply) {
    command_api::run_blocking_task<std::vector<std::string>>(
        blocking_pool(ctx.handle()), [] { return command_api::list_system_fonts(); },
        [reply](std::expected<std::vector<std::string>, CommandError> result) {
          if (!result) return reply.reject(Rejection(std::move(result.error())));
          reply.resolve(Json(std::move(*result)));
        });
  });
}

}  // namespace velmora::app
