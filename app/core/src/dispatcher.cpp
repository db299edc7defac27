#include "velmora/app/dispatcher.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace velmora::app {

namespace {

// Runs one body; whatever escapes it becomes the call's internal error, so that one failing
// body never leaves its caller without an answer nor harms another call.
void run_body(const AppHandle& app, const CommandSpec& row, const Payload& payload, const std::string& window,
              const ReplyOnce& reply) {
  try {
    const ErasedBody* body = app->commands().find(row.name);
    if (body == nullptr) {
      reply.reject(not_available_yet(row.name));
      return;
    }
    CommandContext ctx(app, row, window);
    (*body)(ctx, payload, reply);
  } catch (const std::exception& e) {
    reply.reject(CommandError::internal(e.what()));
  } catch (...) {
    reply.reject(CommandError::internal("command " + std::string(row.name) + " failed"));
  }
}

}  // namespace

std::string command_not_found_message(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool invoke_handler(const AppHandle& app, Call call) {
  const CommandSpec* row = find_command(call.name);
  if (row == nullptr) {
    return false;
  }
  ReplyOnce reply(std::string(row->name), std::move(call.respond));
  if (row->mode == RunMode::inline_) {
    if (call.decode) call.payload = call.decode();
    run_body(app, *row, call.payload, call.window_label, reply);
    return true;
  }
  auto task = [app, row, payload = std::move(call.payload), decode = std::move(call.decode),
               window = std::move(call.window_label), reply = std::move(reply)]() mutable {
    if (decode) payload = decode();
    run_body(app, *row, payload, window, reply);
  };
  // A task asked after a queued command starts once that has ended, as it did when those
  // commands ran on the delivering thread: a caller that sends a command right behind an open
  // finds the opened project.
  if (row->mode == RunMode::queued) {
    app->runtime().spawn_queued(std::move(task));
  } else {
    app->runtime().spawn_after_queued(std::move(task));
  }
  return true;
}

}  // namespace velmora::app
