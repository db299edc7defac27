// The strict JSON reader and the record-decoding helpers every file format of ours uses.
// Faults are described, and positioned, the way the files' other readers (serde_json) report
// them, so an error text is the same whichever program read the file:
//   "missing field `x`", "duplicate field `x`", "unknown variant `v`, expected one of `a`, `b`, `c`",
//   "invalid type: string \"x\", expected u32", "invalid value: integer `-1`, expected u32",
//   "trailing characters", "EOF while parsing a value", "recursion limit exceeded", …
// each followed by " at line L column C" (Error::message()).
// Stateless functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/util-io/json_value.hpp"

namespace velmora::util_io::json {

// Arrays and objects counted together; one level more is "recursion limit exceeded".
inline constexpr std::size_t max_depth = 127;

// Parses exactly one JSON value. White space (space, tab, line feed, carriage return) may
// surround it; anything else after it is "trailing characters". A byte-order mark is refused
// ("expected value at line 1 column 1"). Strings must be valid UTF-8.
Result<Value> parse(std::string_view bytes);

// ---- fault texts, for decoders with rules of their own ---------------------------------------

Error invalid_type(const Value& found, std::string_view expected);   // at the value's position
Error invalid_value(const Value& found, std::string_view expected);  // at found.last()
Error missing_field(const Value& object, std::string_view key);      // at object.last()
Error duplicate_field(const Member& member);                         // at member.key_position
Error unknown_variant(const Value& found, std::span<const std::string_view> variants);
// Custom fault at the value's last byte: e.g. a text that fails a format rule.
Error custom(const Value& at, std::string description);

// ---- typed getters: each fails with serde_json's text for the value it found ---------------
// The `expected` texts are serde's: "a string", "a boolean", "u32", "u64", "i64", "f32", "f64",
// "a sequence", "a map".
Result<std::string> get_string(const Value& v);
Result<bool> get_bool(const Value& v);
Result<std::uint32_t> get_u32(const Value& v);  // 0..4294967295; no fraction or exponent
Result<std::uint64_t> get_u64(const Value& v);
Result<std::int64_t> get_i64(const Value& v);
// Any number, kept as the nearest 32-bit float; a number beyond the float range keeps the
// largest finite float of its sign (infinity could not be written back).
Result<float> get_f32(const Value& v);
Result<double> get_f64(const Value& v);
Result<std::vector<std::string>> get_string_list(const Value& v);

// A text that must be one of `variants` (in their order): the index, or
// "unknown variant `v`, expected one of `a`, `b`, `c`" ("expected `a`" / "expected `a` or `b`"
// for one or two variants, as serde words it). A non-string is "expected value".
Result<std::size_t> get_variant(const Value& v, std::span<const std::string_view> variants);

template <class E, std::size_t N>
Result<E> get_enum(const Value& v, const std::string_view (&variants)[N]) {
  auto i = get_variant(v, std::span<const std::string_view>(variants, N));
  if (!i) return std::unexpected(i.error());
  return static_cast<E>(*i);
}

// null reads as absent; anything else through `get`. Only for members where null is allowed.
template <class F>
auto get_optional(const Value& v, F get) -> Result<std::optional<typename decltype(get(v))::value_type>> {
  using T = typename decltype(get(v))::value_type;
  if (v.is_null()) return std::optional<T>();
  auto r = get(v);
  if (!r) return std::unexpected(r.error());
  return std::optional<T>(std::move(*r));
}

// An array whose elements are read by `get` in order.
template <class F>
auto get_list(const Value& v, F get) -> Result<std::vector<typename decltype(get(v))::value_type>> {
  using T = typename decltype(get(v))::value_type;
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<T> out;
  out.reserve(v.items().size());
  for (const Value& item : v.items()) {
    auto r = get(item);
    if (!r) return std::unexpected(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// An object read as a map: every value through `get` (faults reported in file order), a
// repeated key keeping its last value.
template <class F>
auto get_map(const Value& v, F get) -> Result<std::map<std::string, typename decltype(get(v))::value_type>> {
  using T = typename decltype(get(v))::value_type;
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  std::map<std::string, T> out;
  for (const Member& m : v.members()) {
    auto r = get(m.value);
    if (!r) return std::unexpected(r.error());
    out.insert_or_assign(m.key, std::move(*r));
  }
  return out;
}

// Any value but null (null fails "invalid type: null, expected any valid JSON value"): kept
// normalized (last value of a repeated key, members in byte order). Wrap in get_optional where
// null means absent.
Result<Value> get_any(const Value& v);

// Stores a getter's result: `return assign(record.name, get_string(v));`
template <class T, class U>
Status assign(T& target, Result<U>&& r) {
  if (!r) return std::unexpected(r.error());
  target = std::move(*r);
  return {};
}

// ---- records ---------------------------------------------------------------------------------

struct Field {
  std::string_view key;
  bool required = false;
  std::function<Status(const Value&)> read;
};
inline Field required(std::string_view key, std::function<Status(const Value&)> read) {
  return Field{key, true, std::move(read)};
}
inline Field optional(std::string_view key, std::function<Status(const Value&)> read) {
  return Field{key, false, std::move(read)};
}

// Decodes an object as a record: members walked in file order; a key is matched exactly
// against `fields` and handed to its reader; an unknown key is skipped whatever its value; a
// known key given twice is "duplicate field `k`" (at that key); after the walk the first
// required key missing in declaration order is "missing field `k`" (at the closing brace).
// `expected` names the record for type faults, as serde does: "struct ProjectNode".
Status read_object(const Value& v, std::string_view expected, std::initializer_list<Field> fields);
Status read_object(const Value& v, std::string_view expected, std::span<const Field> fields);

}  // namespace velmora::util_io::json
