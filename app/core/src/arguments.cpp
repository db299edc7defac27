/*
 * Checks command arguments and words the refusals. refuse_argument looks at one key of a payload,
 * first for a fault already recorded against it, then for a NUL byte in any string filed under a
 * path-like name. The text builders compose the messages, and the member readers pull strings out
 * of JSON objects, returning an error text instead of throwing.
 */
#include "velmora/app/arguments.hpp"

#include <fmt/format.h>

#include "velmora/util-io/json_writer.hpp"

namespace velmora::app {

std::string describe_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    // Signed and unsigned integers are read through their own types, since a value above the
    // signed 64-bit maximum would come out negative through the other getter.
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_float: return "floating point `" + util_io::json::format_f64(v.get<double>()) + "`";
    // Dumping the text as JSON adds the quotes and escapes; the replace handler matters because
    // dump throws on invalid UTF-8 by default.
    case Json::value_t::string: return "string " + Json(v.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::binary:
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
  }
  // Reached only if the type tag holds none of the listed values.
  return "null";
}

// For the number 5 and the expectation "a string" this gives: invalid type: integer `5`, expected
// a string.
std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_unexpected(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_unexpected(found), expected);
}

std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

// The match is by exact case on the whole name or its ending: `destPath`, `projectRoot` and
// `destParent` count, `targetParentUlid` does not. An argument that carries a path under a name
// this rule misses is not searched for NUL bytes.
bool is_path_key(std::string_view key) {
  if (key == "path" || key == "paths" || key == "dir") return true;
  for (std::string_view end : {"Path", "Paths", "_path", "Dir", "_dir", "Root", "_root", "Parent", "Dest"}) {
    if (key.ends_with(end)) return true;
  }
  return false;
}

namespace {

// Searches depth first and returns a pointer into `value`, so the result lives no longer than the
// payload.
const std::string* path_with_nul(std::string_view key, const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    return is_path_key(key) && text.find('\0') != std::string::npos ? &text : nullptr;
  }
  if (value.is_array()) {
    for (const auto& item : value) {
      if (const auto* found = path_with_nul(key, item)) return found;
    }
  } else if (value.is_object()) {
    for (const auto& [name, item] : value.items()) {
      if (const auto* found = path_with_nul(name, item)) return found;
    }
  }
  return nullptr;
}

}  // namespace

// An empty result means no objection. Absent keys and payloads that are not JSON objects pass
// through here without a refusal.
std::optional<Rejection> refuse_argument(const CommandSpec& row, const Payload& payload, std::string_view key) {
  if (auto fault = payload.argument_faults.find(key); fault != payload.argument_faults.end()) {
    return Rejection(invalid_args_message(key, row.name, fault->second));
  }
  const Json* object = payload.as_json();
  if (object == nullptr || !object->is_object()) return std::nullopt;
  auto it = object->find(key);
  if (it == object->end()) return std::nullopt;
  const std::string* path = path_with_nul(key, *it);
  if (path == nullptr) return std::nullopt;
  std::string message = "path holds a NUL byte: " + Json(*path).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The row decides the form: a plain_text command gets the bare message, the others a
  // CommandError.
  if (row.errors == ErrorStyle::plain_text) return Rejection(std::move(message));
  return Rejection(CommandError::invalid_input(std::move(message)));
}

std::expected<std::string, std::string> text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return std::unexpected("missing field `" + std::string(key) + "`");
  return ArgDecoder<std::string>::decode(*it);
}

// Absent and null both succeed with an empty optional; a value that is present but fails to decode
// is still an error.
std::expected<std::optional<std::string>, std::string> optional_text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  auto text = ArgDecoder<std::string>::decode(*it);
  if (!text) return std::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

std::string bytes_payload_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key);
}

}  // namespace velmora::app
