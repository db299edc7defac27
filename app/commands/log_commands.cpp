// The interface's own log lines, and showing the log folder in the file viewer.
#include <string>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/command-api/reveal_folder.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace {

// The match is exact and case-sensitive. Any other text, such as "debug" or "Error", is logged as
// info rather than dropped or rejected.
util_io::LogLevel frontend_level(const std::string& level) {
  if (level == "error") return util_io::LogLevel::error;
  if (level == "warn") return util_io::LogLevel::warn;
  return util_io::LogLevel::info;
}

}  // namespace

void register_log_commands(CommandRegistry& registry) {
  registry.add<std::string, std::string, std::string>(
      "log_event", [](CommandContext&, std::string level, std::string target, std::string message) -> CommandResult {
        // The record's own target is fixed to "frontend" and the caller's goes into a field with a
        // prefix, so "editor" is stored as "frontend::editor" and stays distinct from the
        // application's own targets.
        util_io::log_record(util_io::LogRecord{frontend_level(level), "frontend", std::move(message),
                                               {{"target", "frontend::" + target}}});
        return Json(nullptr);
      });

  registry.add<>("reveal_log_dir", [](CommandContext& ctx) -> CommandResult {
    auto dir = ctx.app().folders().log_dir();
    if (!dir) {
      return std::unexpected(Rejection("could not resolve log dir: " + dir.error().message));
    }
    // reveal_folder returns an error code, so this branch is taken on failure, the reverse of the
    // expected value tested above.
    if (auto ec = command_api::reveal_folder(ctx.app().file_viewer(), *dir)) {
      return std::unexpected(Rejection("could not open log dir: " + ec.message()));
    }
    return Json(nullptr);
  });
}

}  // namespace velmora::app
