/*
 * Turns one line of JSON text into a RequestLine, or into an error that carries the request's id
 * where it can be read, so the caller can match the reply. The line is checked for UTF-8, parsed,
 * and then searched for its members. Keys given twice inside the arguments do not fail the line;
 * they are recorded in the payload under the argument concerned.
 */
#include "velmora/app/request_line.hpp"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <vector>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::app {

namespace sj = util_io::json;

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Collects six bits per character and emits a byte once eight are there. For "TWE=", T (19) and W
// (22) make 1238, and 1238 >> 4 is 77, "M"; E (4) makes 79236, whose next byte is 97, "a". The two
// bits left over are dropped. Padding is not required, but a line break or space makes the result
// nullopt.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) return std::nullopt;
    // Old bits fall off the top of the unsigned value without harm: fewer than eight are pending
    // before a shift, so at most 13 are needed after it.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The last member named `key`, as the general JSON value keeps it.
const sj::Value* member(const sj::Value& object, std::string_view key) {
  const sj::Value* found = nullptr;
  for (const auto& m : object.members()) {
    if (m.key == key) found = &m.value;
  }
  return found;
}

// The first key given twice in one object, at any depth, in the order of the text.
std::optional<std::string> first_duplicate(const sj::Value& value) {
  if (value.is_array()) {
    for (const auto& item : value.items()) {
      if (auto fault = first_duplicate(item)) return fault;
    }
  } else if (value.is_object()) {
    std::set<std::string_view> seen;
    for (const auto& m : value.members()) {
      // A key is checked before its value is searched, which keeps the order of the text:
      // {"a":{"b":1,"b":2},"a":3} reports the inner "b".
      if (!seen.insert(m.key).second) return sj::duplicate_field(m).message();
      if (auto fault = first_duplicate(m.value)) return fault;
    }
  }
  return std::nullopt;
}

// Null when the root is not an object or has no id, so an error reply can still be built.
Json id_of(const sj::Value& root) {
  const sj::Value* id = root.is_object() ? member(root, "id") : nullptr;
  return id != nullptr ? command_api::to_json(*id) : Json(nullptr);
}

// The id of a line that is not UTF-8, read with its bad bytes replaced; an id that held a bad
// byte itself cannot be read.
Json salvage_id(std::string_view line) {
  auto repaired = sj::parse(util_io::utf8_lossy(line));
  if (!repaired) return Json(nullptr);
  Json id = id_of(*repaired);
  // dump leaves non-ASCII characters unescaped, so the replacement character can be found as its
  // three bytes. An id that really contained that character is given up as well.
  if (id.dump().find(kReplacementCharacter) != std::string::npos) return Json(nullptr);
  return id;
}

}  // namespace

Payload payload_from_strict(const sj::Value& args) {
  Payload payload = Payload::json(command_api::to_json(args));
  if (!args.is_object()) return payload;
  std::set<std::string_view> seen;
  for (const auto& m : args.members()) {
    // An argument keeps its first fault; later members of the same name are not searched.
    if (payload.argument_faults.contains(m.key)) continue;
    if (!seen.insert(m.key).second) {
      payload.argument_faults.emplace(m.key, sj::duplicate_field(m).message());
    } else if (auto fault = first_duplicate(m.value)) {
      payload.argument_faults.emplace(m.key, std::move(*fault));
    }
  }
  return payload;
}

std::expected<RequestLine, RequestLineError> parse_request_line(std::string_view line) {
  // The byte in the message counts from 1: with four good bytes before the fault it names byte 5.
  if (!util_io::is_valid_utf8(line)) {
    return std::unexpected(RequestLineError{
        salvage_id(line), fmt::format("invalid request line: not valid UTF-8 (byte {} is not part of a UTF-8 character)",
                                      util_io::valid_utf8_prefix(line) + 1)});
  }
  auto root = sj::parse(line);
  if (!root) return std::unexpected(RequestLineError{Json(nullptr), "invalid request line: " + root.error().message()});
  // Read before cmd is checked, so that the error below can carry it.
  Json id = id_of(*root);
  const sj::Value* cmd = root->is_object() ? member(*root, "cmd") : nullptr;
  if (cmd == nullptr || !cmd->is_string()) {
    return std::unexpected(RequestLineError{std::move(id), "invalid request line: expected {\"id\", \"cmd\", \"args\"}"});
  }
  RequestLine request;
  request.id = std::move(id);
  request.cmd = cmd->as_string();
  if (const sj::Value* window = member(*root, "window"); window != nullptr && window->is_string()) {
    request.window_label = window->as_string();
  }
  // "bytes" wins over "args": when both are present, "args" is not read.
  if (const sj::Value* bytes = member(*root, "bytes"); bytes != nullptr) {
    auto raw = bytes->is_string() ? decode_base64(bytes->as_string()) : std::nullopt;
    if (!raw) {
      return std::unexpected(
          RequestLineError{std::move(request.id), "invalid request line: \"bytes\" must be base64 text"});
    }
    request.payload = Payload::bytes(std::move(*raw));
  } else if (const sj::Value* args = member(*root, "args"); args != nullptr) {
    request.payload = payload_from_strict(*args);
  } else {
    // A call without arguments gets an empty object, not null.
    request.payload = Payload::json(Json::object());
  }
  return request;
}

}  // namespace velmora::app
