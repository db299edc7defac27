// invoke_handler: the command dispatcher. It matches a call's name against the command table,
// runs the body inline (before returning), as a task on the runtime's workers, or as a task of
// the runtime's one queue (after the queued calls that came before it), and sends exactly one
// reply per handled call. It keeps nothing between calls and takes no lock; any
// thread may call it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "velmora/app/app.hpp"
#include "velmora/app/reply.hpp"

namespace velmora::app {

struct Call {
  std::string name;
  Payload payload;
  std::string window_label = "main";
  Responder respond;
  // When set, the payload is made by it where the body runs: on the worker for a task, so that
  // the arguments of a long text (a save) are not parsed on the caller's thread (the window's).
  std::function<Payload()> decode = {};
};

// true for every name of the table (also when its arguments turn out unreadable: the reply
// carries that); false for any other name, which then gets no reply from here — the host
// rejects it with command_not_found_message.
bool invoke_handler(const AppHandle& app, Call call);

// "Command {} not found"
std::string command_not_found_message(std::string_view name);

}  // namespace velmora::app
