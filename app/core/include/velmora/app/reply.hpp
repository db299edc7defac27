// What a command call carries and answers: the payload, the one reply, and ReplyOnce, the
// handle through which a body answers exactly once. ReplyOnce copies share one state: the first
// answer wins, later ones are ignored, and when the last copy is dropped unanswered the caller
// receives an internal error instead of waiting forever. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "velmora/app/json.hpp"
#include "velmora/command-api/command_error.hpp"

namespace velmora::app {

using command_api::CommandError;

// A call's payload: JSON (normally an object of argument keys) or a raw byte buffer.
struct Payload {
  std::variant<Json, std::vector<std::uint8_t>> data = Json::object();
  // Faults found while reading the payload's text, by top-level argument key (a key given twice
  // inside its value: a JSON value cannot hold both); reading that argument fails with them.
  std::map<std::string, std::string, std::less<>> argument_faults;

  static Payload json(Json value) { return Payload{std::move(value)}; }
  static Payload bytes(std::vector<std::uint8_t> raw) { return Payload{std::move(raw)}; }
  bool is_bytes() const { return std::holds_alternative<std::vector<std::uint8_t>>(data); }
  const Json* as_json() const { return std::get_if<Json>(&data); }
};

// ok: `value` is the result. Otherwise `value` is the rejection: a CommandError object or a
// JSON string.
struct Reply {
  bool ok = false;
  Json value;
};

using Responder = std::function<void(Reply)>;

// A body's failure: a CommandError (sent as its object) or a plain text (sent as a JSON string).
using Rejection = std::variant<CommandError, std::string>;
using CommandResult = std::expected<Json, Rejection>;

Json rejection_to_json(const Rejection& rejection);

class ReplyOnce {
 public:
  ReplyOnce(std::string command, Responder responder);

  // A value that cannot be serialised (text that is not UTF-8) is answered with the
  // converter's error text as a plain-text rejection instead.
  void resolve(Json value) const;
  void reject(Rejection rejection) const;
  void finish(CommandResult result) const;
  bool replied() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmora::app
