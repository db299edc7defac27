/*
 * Builds, compares and normalizes JSON values and words them for fault messages. Each factory sets
 * a type tag together with the one member that belongs to it, and comparison and description
 * switch on that tag. A number carries a second tag for its kind, which decides which of its three
 * slots counts.
 */
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "json_text.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::util_io::json {

std::string Error::message() const {
  if (line == 0) return description;
  return fmt::format("{} at line {} column {}", description, line, column);
}

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::boolean;
  v.bool_ = b;
  return v;
}

Value Value::u64(std::uint64_t n) {
  Value v;
  v.type_ = Type::number;
  v.number_ = Number{Number::Kind::u64, n, 0, 0.0};
  return v;
}

Value Value::i64(std::int64_t n) {
  // A number that is not negative is stored as u64, so 5 has the same form whichever factory made
  // it, and the i64 kind holds only negative numbers.
  if (n >= 0) return u64(static_cast<std::uint64_t>(n));
  Value v;
  v.type_ = Type::number;
  v.number_ = Number{Number::Kind::i64, 0, n, 0.0};
  return v;
}

Value Value::f64(double d) {
  Value v;
  v.type_ = Type::number;
  v.number_ = Number{Number::Kind::f64, 0, 0, d};
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.type_ = Type::string;
  v.string_ = std::move(s);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.type_ = Type::array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.type_ = Type::object;
  v.members_ = std::move(members);
  return v;
}

bool Value::operator==(const Value& other) const {
  // Positions are not compared here. Members are compared in their stored order, so objects with
  // the same keys in another order differ until both are normalized.
  if (type_ != other.type_) return false;
  switch (type_) {
    case Type::null: return true;
    case Type::boolean: return bool_ == other.bool_;
    case Type::number: return number_ == other.number_;
    case Type::string: return string_ == other.string_;
    case Type::array: return items_ == other.items_;
    case Type::object: return members_ == other.members_;
  }
  return false;
}

Value Value::normalized() const {
  // Working on a copy keeps the value's own positions.
  Value out = *this;
  if (type_ == Type::array) {
    for (Value& item : out.items_) item = item.normalized();
  } else if (type_ == Type::object) {
    // std::string orders by unsigned bytes, which is the order these objects are written in.
    std::map<std::string, const Member*> last;
    // A later duplicate replaces an earlier one: {"b":1,"a":2,"b":3} becomes {"a":2,"b":3}. The
    // pointers go into this value's members, so clearing the copy's leaves them valid.
    for (const Member& m : members_) last.insert_or_assign(m.key, &m);
    out.members_.clear();
    out.members_.reserve(last.size());
    for (const auto& [key, m] : last) {
      out.members_.push_back(Member{key, m->key_position, m->value.normalized()});
    }
  }
  return out;
}

std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  // Read as unsigned, since bytes from 0x80 up could otherwise be negative and be escaped as
  // control characters; this way UTF-8 passes unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::u64: return fmt::format("integer `{}`", n.u);
    case Number::Kind::i64: return fmt::format("integer `{}`", n.i);
    case Number::Kind::f64: return fmt::format("floating point `{}`", display_f64(n.f));
  }
  return {};
}

// Scalars other than null show their value, while containers give only their kind, which keeps the
// message short.
std::string describe_unexpected(const Value& v) {
  switch (v.type()) {
    case Type::null: return "null";
    case Type::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::number: return describe_number(v.as_number());
    case Type::string: return "string " + debug_quoted(v.as_string());
    case Type::array: return "sequence";
    case Type::object: return "map";
  }
  return {};
}

}  // namespace velmora::util_io::json
