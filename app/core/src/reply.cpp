/*
 * Gives a command's caller one reply, however the command ends. resolve, reject and finish check
 * that the value can be serialised and then go through State::send, which lets the first reply
 * pass and drops later ones. If the shared State is destroyed unanswered, its destructor sends an
 * internal error naming the command.
 */
#include "velmora/app/reply.hpp"
#include "velmora/command-api/json_bridge.hpp"

#include <exception>
#include <utility>

namespace velmora::app {

struct ReplyOnce::State {
  std::string command;
  Responder responder;
  std::atomic<bool> replied{false};

  void send(Reply reply) {
    // exchange reads and sets the flag in one step, so of two threads replying at once just one
    // sees false and calls the responder.
    if (replied.exchange(true)) {
      return;
    }
    if (responder) {
      responder(std::move(reply));
    }
  }

  ~State() {
    if (!replied.load()) {
      send(Reply{false, command_api::serialize_command_error(
                            CommandError::internal("command " + command + " ended without a reply"))});
    }
  }
};

// A CommandError becomes its serialised form, while a plain text rejection becomes a bare JSON
// string.
Json rejection_to_json(const Rejection& rejection) {
  if (const auto* error = std::get_if<CommandError>(&rejection)) {
    return command_api::serialize_command_error(*error);
  }
  return Json(std::get<std::string>(rejection));
}

ReplyOnce::ReplyOnce(std::string command, Responder responder)
    : state_(std::make_shared<State>()) {
  state_->command = std::move(command);
  state_->responder = std::move(responder);
}

namespace {

// The reply must be serialisable as the caller will receive it; otherwise the caller gets the
// converter's text instead of a value it cannot read.
std::optional<std::string> conversion_error(const Json& value) {
  // The text is thrown away; dump is run for its exception, which it throws for example on a
  // string that is not valid UTF-8.
  try {
    (void)value.dump();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

}  // namespace

void ReplyOnce::resolve(Json value) const {
  if (auto error = conversion_error(value)) {
    // A value that cannot be serialised turns a successful command into a failed reply.
    state_->send(Reply{false, Json(*error)});
    return;
  }
  state_->send(Reply{true, std::move(value)});
}

void ReplyOnce::reject(Rejection rejection) const {
  Json value = rejection_to_json(rejection);
  if (auto error = conversion_error(value)) {
    state_->send(Reply{false, Json(*error)});
    return;
  }
  state_->send(Reply{false, std::move(value)});
}

void ReplyOnce::finish(CommandResult result) const {
  if (result) {
    resolve(std::move(*result));
  } else {
    reject(std::move(result.error()));
  }
}

bool ReplyOnce::replied() const { return state_->replied.load(); }

}  // namespace velmora::app
