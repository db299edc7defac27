// The JSON document model of the strict reader: object members kept in file order, duplicates
// included, and every value's position so record decoders can report faults where they are.
// Also the generic value that records keep verbatim (and write back) for free-form members.
// Plain value types: safe to share between threads for reading.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::util_io::json {

// Line and column as the reader reports them: counted from 1 in bytes; column 0 means "just
// after a line feed" (the reader's convention for a position before the first byte of a line).
struct Position {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool operator==(const Position&) const = default;
};

// A reading or writing fault. `line` 0 means "no position" (writer faults).
struct Error {
  std::string description;  // e.g. "missing field `nodes`"
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  static Error at(std::string description, Position p) {
    return Error{std::move(description), p.line, p.column};
  }
  // "{description} at line {line} column {column}", or the bare description without a position.
  std::string message() const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

enum class Type { null, boolean, number, string, array, object };

// A JSON number as read: an integer stays exact (u64 when non-negative, i64 when negative);
// anything with a fraction or exponent, or an integer beyond i64/u64, is a double.
struct Number {
  enum class Kind { u64, i64, f64 };
  Kind kind = Kind::u64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  bool operator==(const Number&) const = default;
};

struct Member;

class Value {
 public:
  Value() = default;  // null
  static Value null() { return Value(); }
  static Value boolean(bool b);
  static Value u64(std::uint64_t n);
  static Value i64(std::int64_t n);  // non-negative values are stored as u64, as the reader does
  static Value f64(double d);
  static Value string(std::string s);
  static Value array(std::vector<Value> items);
  static Value object(std::vector<Member> members);

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::null; }
  bool is_object() const { return type_ == Type::object; }
  bool is_array() const { return type_ == Type::array; }
  bool is_string() const { return type_ == Type::string; }

  bool as_bool() const { return bool_; }
  const Number& as_number() const { return number_; }
  const std::string& as_string() const { return string_; }
  const std::vector<Value>& items() const { return items_; }
  std::vector<Value>& items() { return items_; }
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Positions as the reader reports faults (zero for values built in code):
  // `before`: the position just before the first byte (type faults of arrays and objects);
  // `first`: the first byte (a value where a text was required);
  // `last`: the last byte (faults of scalars; the closing bracket of arrays and objects).
  Position before() const { return before_; }
  Position first() const { return Position{before_.line, before_.column + 1}; }
  Position last() const { return last_; }
  void set_positions(Position before, Position last) {
    before_ = before;
    last_ = last;
  }

  // Structural equality, positions ignored; object members compared in order.
  bool operator==(const Value& other) const;

  // Copy with, in every object at any depth, a repeated key keeping its last value and the
  // members in ascending byte order of their keys (how free-form values are kept and written).
  Value normalized() const;

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  Number number_;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  Position before_;
  Position last_;
};

struct Member {
  std::string key;
  // Where a fault of the key itself is reported: the last byte before the ":" (the key's
  // closing quote or white space after it). "duplicate field" uses it.
  Position key_position;
  Value value;
  bool operator==(const Member& other) const { return key == other.key && value == other.value; }
};

// How a fault describes the value it found: "string \"x\"", "integer `5`", "floating point
// `1.5`", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const Value& v);

// `s` in double quotes with quotes, backslashes and control characters escaped ("\0", "\n",
// "\u{7f}"), the way the other readers quote found texts. Also how log lines quote values that
// may hold anything. Not JSON: append_string is the writer's escaping.
std::string debug_quoted(std::string_view s);

}  // namespace velmora::util_io::json
