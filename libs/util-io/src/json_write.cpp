/*
 * Serialises JSON by appending text to one output string, either compact or indented by two spaces
 * per level. Writer keeps a stack of open containers, and each value first passes through
 * before_value, which settles the comma and line break from the top frame. A key does that work
 * itself and sets a flag, so the value after it is written on the same line. Non-finite numbers do
 * not stop the output; they are remembered and come back as an error from finish.
 */
#include <cmath>

#include <fmt/format.h>

#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io::json {

void append_string(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  // Start of the bytes not yet copied. Plain text is appended in one piece when an escape or the
  // end is reached: for a, LF, b the LF at index 1 flushes "a", writes \n and sets run to 2, and
  // the final append adds "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const char* esc = nullptr;
    switch (c) {
      case '"': esc = "\\\""; break;
      case '\\': esc = "\\\\"; break;
      case '\b': esc = "\\b"; break;
      case '\t': esc = "\\t"; break;
      case '\n': esc = "\\n"; break;
      case '\f': esc = "\\f"; break;
      case '\r': esc = "\\r"; break;
      default:
        if (c >= 0x80) {
          // The strict reader refuses an ill-formed sequence, so writing one would leave a
          // file nobody can open again: it goes out as U+FFFD, as lossy text shows it.
          const Utf8Unit unit = decode_utf8(s, i);
          if (unit.valid) {
            // One less than the length, because the loop's own ++i takes the last step.
            i += unit.length - 1;
            continue;
          }
          out.append(s.substr(run, i - run));
          out += "\xEF\xBF\xBD";
          i += unit.length - 1;
          run = i + 1;
          continue;
        }
        if (c >= 0x20) continue;
    }
    out.append(s.substr(run, i - run));
    if (esc) {
      out += esc;
    } else {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
    run = i + 1;
  }
  out.append(s.substr(run));
  out += '"';
}

void Writer::newline_indent(std::size_t depth) {
  if (style_ == Style::compact) return;
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  // The key has already written the comma and indentation and counted the member, so its value
  // must add neither.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& f = stack_.back();
  if (f.count++ > 0) out_ += ',';
  newline_indent(stack_.size());
}

void Writer::key(std::string_view k) {
  // Needs an open container, since the top frame is read without a check.
  Frame& f = stack_.back();
  if (f.count++ > 0) out_ += ',';
  newline_indent(stack_.size());
  append_string(out_, k);
  out_ += style_ == Style::compact ? ":" : ": ";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  stack_.push_back(Frame{true, 0});
}

void Writer::end_object() {
  // Read before the pop. An empty container closes on the same line as {}, and after the pop the
  // closing brace is indented at the parent's depth.
  const bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) newline_indent(stack_.size());
  out_ += '}';
}

void Writer::begin_array() {
  before_value();
  out_ += '[';
  stack_.push_back(Frame{false, 0});
}

void Writer::end_array() {
  const bool any = stack_.back().count > 0;
  stack_.pop_back();
  if (any) newline_indent(stack_.size());
  out_ += ']';
}

void Writer::string(std::string_view s) {
  before_value();
  append_string(out_, s);
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::u64(std::uint64_t n) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", n);
}

void Writer::i64(std::int64_t n) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", n);
}

void Writer::f32(float f) {
  before_value();
  if (!std::isfinite(f)) {
    // Only the first error is kept. The null keeps the text well formed while the caller carries
    // on.
    if (!error_) error_ = Error{"cannot write a non-finite number"};
    out_ += "null";
    return;
  }
  out_ += format_f32(f);
}

void Writer::f64(double f) {
  before_value();
  if (!std::isfinite(f)) {
    if (!error_) error_ = Error{"cannot write a non-finite number"};
    out_ += "null";
    return;
  }
  out_ += format_f64(f);
}

// Recurses once per nesting level. Integers go out through u64 or i64 and never pass through a
// double, so large ones keep all their digits.
void Writer::value(const Value& v) {
  switch (v.type()) {
    case Type::null: null(); break;
    case Type::boolean: boolean(v.as_bool()); break;
    case Type::number: {
      const Number& n = v.as_number();
      switch (n.kind) {
        case Number::Kind::u64: u64(n.u); break;
        case Number::Kind::i64: i64(n.i); break;
        case Number::Kind::f64: f64(n.f); break;
      }
      break;
    }
    case Type::string: string(v.as_string()); break;
    case Type::array:
      begin_array();
      for (const Value& item : v.items()) value(item);
      end_array();
      break;
    case Type::object:
      begin_object();
      for (const Member& m : v.members()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      break;
  }
}

Status Writer::finish() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

Result<std::string> to_string(const Value& v, Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  // On an error the partly written text is dropped and only the error is returned.
  if (auto st = w.finish(); !st) return std::unexpected(st.error());
  return out;
}

}  // namespace velmora::util_io::json
