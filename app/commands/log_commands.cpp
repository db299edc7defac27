// The interface's own log lines, and showing the log folder in the file viewer.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/text.hpp"
#include "velmora/util-io/log.hpp"

extern char** environ;

namespace velmora::app {

namespace {

util_io::LogLevel frontend_level(const std::string& level) {
  if (level == "error") return util_io::LogLevel::error;
  if (level == "warn") return util_io::LogLevel::warn;
  return util_io::LogLevel::info;
}

// Starts `program folder` without waiting; a detached waiter reaps it.
std::error_code start_detached(const std::string& program, const std::string& argument) {
  std::string arg0 = program;
  std::string arg1 = argument;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    return std::error_code(rc, std::generic_category());
  }
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace

void register_log_commands(CommandRegistry& registry) {
  registry.add<std::string, std::string, std::string>(
      "log_event", [](CommandContext&, std::string level, std::string target, std::string message) -> CommandResult {
        util_io::log_record(util_io::LogRecord{frontend_level(level), "frontend", std::move(message),
                                               {{"target", "frontend::" + target}}});
        return Json(nullptr);
      });

  registry.add<>("reveal_log_dir", [](CommandContext& ctx) -> CommandResult {
    auto dir = ctx.app().folders().log_dir();
    if (!dir) {
      return std::unexpected(Rejection("could not resolve log dir: " + dir.error().message));
    }
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    if (auto ec = start_detached(ctx.app().file_viewer(), dir->string())) {
      return std::unexpected(Rejection("could not open log dir: " + ec.message()));
    }
    return Json(nullptr);
  });
}

}  // namespace velmora::app
