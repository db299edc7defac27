// Reading a command's arguments from its payload. Each argument is found under its key and
// decoded by ArgDecoder<T>; a failure's reason is worded the way the interface's other JSON
// reader (serde) words it, e.g. "invalid type: integer `5`, expected a string".
//
// std::optional<T> marks an optional argument: absent or null is "none". Every other type is
// required. Feature files decode their own records by specialising ArgDecoder<Record>.
// Stateless; safe from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "velmora/app/command_table.hpp"
#include "velmora/app/json.hpp"
#include "velmora/app/reply.hpp"

namespace velmora::app {

// "string \"x\"", "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence", "map"
std::string describe_unexpected(const Json& value);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_message(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string bytes_payload_reason(std::string_view command, std::string_view key);

// What refuses an argument before its value is decoded: a fault of the payload's text (a key
// given twice inside it), as the argument failure "invalid args …" with the reader's fault as
// its reason; or a path holding a NUL byte, which a system call would cut short there: kind
// invalid_input (a plain text for commands that answer in text), "path holds a NUL byte: "
// and the path as a JSON string. Paths are the texts under a key that names one ("path",
// "paths", "dir", or ending in "Path", "Paths", "_path", "Dir", "_dir", "Root", "_root",
// "Parent", "Dest"), in the argument itself or in any record or list inside it.
std::optional<Rejection> refuse_argument(const CommandSpec& row, const Payload& payload, std::string_view key);
bool is_path_key(std::string_view key);

template <typename T, typename = void>
struct ArgDecoder;  // static std::expected<T, std::string> decode(const Json&)

template <>
struct ArgDecoder<std::string> {
  static std::expected<std::string, std::string> decode(const Json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct ArgDecoder<bool> {
  static std::expected<bool, std::string> decode(const Json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  }
};

template <>
struct ArgDecoder<Json> {
  static std::expected<Json, std::string> decode(const Json& v) { return v; }
};

namespace detail {
template <typename T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else return "i64";
}
}  // namespace detail

template <typename T>
struct ArgDecoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static std::expected<T, std::string> decode(const Json& v) {
    constexpr auto name = detail::integer_name<T>();
    if (v.is_number_unsigned()) {
      auto n = v.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(invalid_value(v, name));
      }
      return static_cast<T>(n);
    }
    if (v.is_number_integer()) {
      auto n = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<T>) {
        // A payload built in code may hold a non-negative number as signed; text never does.
        if (n < 0 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          return std::unexpected(invalid_value(v, name));
        }
        return static_cast<T>(n);
      } else {
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            n > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
          return std::unexpected(invalid_value(v, name));
        }
        return static_cast<T>(n);
      }
    }
    return std::unexpected(invalid_type(v, name));
  }
};

template <typename T>
struct ArgDecoder<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static std::expected<T, std::string> decode(const Json& v) {
    if (!v.is_number()) return std::unexpected(invalid_type(v, std::is_same_v<T, float> ? "f32" : "f64"));
    return static_cast<T>(v.get<double>());
  }
};

template <typename T>
struct ArgDecoder<std::vector<T>> {
  static std::expected<std::vector<T>, std::string> decode(const Json& v) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& item : v) {
      auto decoded = ArgDecoder<T>::decode(item);
      if (!decoded) return std::unexpected(decoded.error());
      out.push_back(std::move(*decoded));
    }
    return out;
  }
};

template <typename T>
struct ArgDecoder<std::map<std::string, T>> {
  static std::expected<std::map<std::string, T>, std::string> decode(const Json& v) {
    if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
    std::map<std::string, T> out;
    for (const auto& [key, item] : v.items()) {
      auto decoded = ArgDecoder<T>::decode(item);
      if (!decoded) return std::unexpected(decoded.error());
      out[key] = std::move(*decoded);
    }
    return out;
  }
};

namespace detail {
template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A required text member of a record argument (`args`), and an optional one (absent or null is
// none).
std::expected<std::string, std::string> text_member(const Json& object, const char* key);
std::expected<std::optional<std::string>, std::string> optional_text_member(const Json& object, const char* key);

// One argument under `key`: the reason of its failure, or the value.
template <typename T>
std::expected<T, std::string> read_argument(const CommandSpec& row, const Payload& payload, std::string_view key) {
  if (payload.is_bytes()) {
    return std::unexpected(bytes_payload_reason(row.name, key));
  }
  const Json* object = payload.as_json();
  const Json* member = nullptr;
  if (object != nullptr && object->is_object()) {
    auto it = object->find(key);
    if (it != object->end()) member = &*it;
  }
  if constexpr (detail::is_optional<T>::value) {
    using Inner = typename T::value_type;
    if (member == nullptr || member->is_null()) return T{};
    auto decoded = ArgDecoder<Inner>::decode(*member);
    if (!decoded) return std::unexpected(decoded.error());
    return T(std::move(*decoded));
  } else {
    if (member == nullptr) return std::unexpected(missing_key_reason(row.name, key));
    return ArgDecoder<T>::decode(*member);
  }
}

}  // namespace velmora::app
