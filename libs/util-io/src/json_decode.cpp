/*
 * Turns parsed JSON values into C++ values and words the fault when one does not fit. The getters
 * check the type first and the range second, and return either the value or an error that carries
 * a position in the source text. read_object matches an object's members against a table of fields
 * and hands each match to that field's reader, whose fault it passes on unchanged.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "json_text.hpp"
#include "velmora/util-io/json_reader.hpp"

namespace velmora::util_io::json {

namespace {

// Containers are reported just before their opening bracket (nothing of them consumed yet);
// scalars at their last byte.
Position type_fault_position(const Value& v) {
  return v.is_array() || v.is_object() ? v.before() : v.last();
}

// Two variants give "`a` or `b`", three give "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> variants) {
  switch (variants.size()) {
    case 0: return "there are no variants";
    case 1: return fmt::format("`{}`", variants[0]);
    case 2: return fmt::format("`{}` or `{}`", variants[0], variants[1]);
    default: {
      std::string out = "one of ";
      for (std::size_t i = 0; i < variants.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", variants[i]);
      }
      return out;
    }
  }
}

}  // namespace

Error invalid_type(const Value& found, std::string_view expected) {
  return Error::at(fmt::format("invalid type: {}, expected {}", describe_unexpected(found), expected),
                   type_fault_position(found));
}

Error invalid_value(const Value& found, std::string_view expected) {
  return Error::at(fmt::format("invalid value: {}, expected {}", describe_unexpected(found), expected),
                   found.last());
}

Error missing_field(const Value& object, std::string_view key) {
  // Placed at the object's end, since only there is it certain that the key does not follow.
  return Error::at(fmt::format("missing field `{}`", key), object.last());
}

Error duplicate_field(const Member& member) {
  return Error::at(fmt::format("duplicate field `{}`", member.key), member.key_position);
}

Error unknown_variant(const Value& found, std::span<const std::string_view> variants) {
  // The value must already be known to be a string.
  return Error::at(fmt::format("unknown variant `{}`, expected {}", found.as_string(), one_of(variants)),
                   found.last());
}

Error custom(const Value& at, std::string description) {
  return Error::at(std::move(description), at.last());
}

Result<std::string> get_string(const Value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.as_string();
}

Result<bool> get_bool(const Value& v) {
  if (v.type() != Type::boolean) return std::unexpected(invalid_type(v, "a boolean"));
  return v.as_bool();
}

namespace {

// A number of the wrong kind is a type fault, one of the right kind but out of range a value
// fault. The expected name appears in both messages.
template <class T>
Result<T> get_integer(const Value& v, std::string_view expected) {
  if (v.type() != Type::number) return std::unexpected(invalid_type(v, expected));
  const Number& n = v.as_number();
  switch (n.kind) {
    case Number::Kind::u64:
      // For u32, 4294967295 passes and 4294967296 leaves the switch for the value fault; for i64
      // the last accepted number is 9223372036854775807.
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) break;
      return static_cast<T>(n.u);
    case Number::Kind::i64:
      // The signed type used here is 64 bits wide, so the cast loses nothing. For an unsigned one,
      // -1 is reported as "invalid value: integer `-1`, expected u32".
      if constexpr (std::is_signed_v<T>) return static_cast<T>(n.i);
      break;
    // Even a whole number such as 5.0 is refused once it was written with a fraction or exponent.
    case Number::Kind::f64: return std::unexpected(invalid_type(v, expected));
  }
  return std::unexpected(invalid_value(v, expected));
}

}  // namespace

Result<std::uint32_t> get_u32(const Value& v) { return get_integer<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> get_u64(const Value& v) { return get_integer<std::uint64_t>(v, "u64"); }
Result<std::int64_t> get_i64(const Value& v) { return get_integer<std::int64_t>(v, "i64"); }

Result<double> get_f64(const Value& v) {
  if (v.type() != Type::number) return std::unexpected(invalid_type(v, "f64"));
  const Number& n = v.as_number();
  switch (n.kind) {
    // Integers above 2^53 may be rounded to the nearest double.
    case Number::Kind::u64: return static_cast<double>(n.u);
    case Number::Kind::i64: return static_cast<double>(n.i);
    case Number::Kind::f64: return n.f;
  }
  return 0.0;
}

Result<float> get_f32(const Value& v) {
  // Checked here although get_f64 checks too, so that the message says f32; after it get_f64 can't
  // fail and its result may be dereferenced.
  if (v.type() != Type::number) return std::unexpected(invalid_type(v, "f32"));
  auto d = get_f64(v);
  // Through the double, as the files' other readers convert, so both keep the same float. A
  // number beyond the float range keeps the nearest finite float: infinity could not be
  // written back, and refusing it would make the whole file unreadable.
  constexpr double max = std::numeric_limits<float>::max();
  if (*d > max) return std::numeric_limits<float>::max();
  if (*d < -max) return std::numeric_limits<float>::lowest();
  return static_cast<float>(*d);
}

Result<std::vector<std::string>> get_string_list(const Value& v) { return get_list(v, get_string); }

// Yields the index in the caller's list, so the order of that list is part of the contract. The
// comparison is exact, including case.
Result<std::size_t> get_variant(const Value& v, std::span<const std::string_view> variants) {
  if (!v.is_string()) return std::unexpected(Error::at("expected value", v.first()));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == v.as_string()) return i;
  }
  return std::unexpected(unknown_variant(v, variants));
}

Result<Value> get_any(const Value& v) {
  // Only a null at the top is refused; nulls inside an array or object pass.
  if (v.is_null()) return std::unexpected(invalid_type(v, "any valid JSON value"));
  return v.normalized();
}

Status read_object(const Value& v, std::string_view expected, std::initializer_list<Field> fields) {
  // The list's backing array lives until this call returns, so the span stays valid throughout.
  return read_object(v, expected, std::span<const Field>(fields.begin(), fields.size()));
}

Status read_object(const Value& v, std::string_view expected, std::span<const Field> fields) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, expected));
  std::vector<bool> seen(fields.size(), false);
  for (const Member& m : v.members()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // A member that matches no field falls through the loop and is ignored.
      if (fields[i].key != m.key) continue;
      // Refused before the reader runs, so a reader is called at most once per object, provided
      // the table lists each key once.
      if (seen[i]) return std::unexpected(duplicate_field(m));
      seen[i] = true;
      // Readers run in the order of the document, not of the table. On a fault, those of earlier
      // members have already run.
      if (auto st = fields[i].read(m.value); !st) return st;
      break;
    }
  }
  // Missing fields come last, so a bad value is reported ahead of them, and the first one in table
  // order is named. An absent optional field just never has its reader called.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !seen[i]) return std::unexpected(missing_field(v, fields[i].key));
  }
  return {};
}

}  // namespace velmora::util_io::json
