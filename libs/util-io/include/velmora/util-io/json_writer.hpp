// The JSON writer for exact output. Indented form: each member or element on its own line,
// two spaces per level, "key": value, "[]" / "{}" when empty, no newline after the end.
// Compact form: no white space at all (JSON lines, wire payloads).
// Strings: \" \\ \b \t \n \f \r, other controls as \u00xx (lower-case hex), everything else
// (solidus, non-ASCII) as is, an ill-formed UTF-8 sequence as U+FFFD. Floats: shortest text
// that reads back as the same value, a whole number keeping ".0" (0.9, 1.0, 1.25, 1e-7,
// 3.4028235e38). A Writer writes into one caller buffer and is not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/util-io/json_value.hpp"

namespace velmora::util_io::json {

enum class Style { indented, compact };

class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::indented) : out_(out), style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);  // inside an object, before each member's value

  void string(std::string_view s);
  void boolean(bool b);
  void null();
  void u64(std::uint64_t n);
  void i64(std::int64_t n);
  // Non-finite numbers cannot be written: "null" is written and finish() reports the fault.
  void f32(float f);
  void f64(double f);
  // A whole value; objects with their members in the value's order (normalize it first for
  // byte order).
  void value(const Value& v);

  // The first fault met, if any.
  Status finish() const;

 private:
  void before_value();
  void newline_indent(std::size_t depth);
  struct Frame {
    bool object;
    std::size_t count;
  };
  std::string& out_;
  Style style_;
  std::vector<Frame> stack_;
  bool after_key_ = false;
  std::optional<Error> error_;
};

// Appends `s` quoted and escaped.
void append_string(std::string& out, std::string_view s);
// Shortest round-trip text of a finite float ("1.0", "0.9", "1e-7", "3.4028235e38").
std::string format_f32(float f);
std::string format_f64(double f);

// A whole value in one call.
Result<std::string> to_string(const Value& v, Style style = Style::indented);

}  // namespace velmora::util_io::json
