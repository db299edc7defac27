// The strict reader. Positions and fault texts follow serde_json's reader byte for byte where
// it matters, because other programs read and report on the same files: a position is that of
// the last byte consumed ("error") or of the next byte looked at ("peek error").

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "velmora/util-io/json_reader.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io::json {

namespace {

constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kEndOfHexEscape = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// A recursive descent over the bytes in one pass. Each parse step starts at the next unread byte,
// and on success leaves i_ just past what it took. The first fault ends the whole parse, so
// nothing is restored on the way out.
class Parser {
 public:
  // Only a view is kept, so the bytes must outlive the parser; the values it builds own their
  // strings.
  explicit Parser(std::string_view bytes) : s_(bytes) {}

  Result<Value> run() {
    Value v;
    if (auto st = parse_value(v); !st) return std::unexpected(st.error());
    // White space may follow the value, but any other byte is a fault.
    if (parse_whitespace() >= 0) return std::unexpected(peek_error(kTrailingCharacters));
    return v;
  }

 private:
  // The position after the first `i` bytes: line of byte i-1, column = bytes since the line feed.
  Position position_of(std::size_t i) const {
    if (i >= line_start_) return Position{line_, i - line_start_};
    std::size_t start = 0;
    for (std::size_t j = i; j > 0; --j) {
      if (s_[j - 1] == '\n') {
        start = j;
        break;
      }
    }
    std::uint64_t line = 1;
    for (std::size_t j = 0; j < start; ++j) line += s_[j] == '\n';
    return Position{line, i - start};
  }
  Error error(const char* what) const { return Error::at(what, position_of(i_)); }
  Error peek_error(const char* what) const {
    // Counts the byte that was looked at but not taken: in "[1 2" the fault at index 3 is column
    // 4. At the end there is no such byte, so the position stays on the last one.
    return Error::at(what, position_of(std::min(s_.size(), i_ + 1)));
  }

  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  // At the end this gives 0, which is neither a digit, a point nor an exponent letter, so number
  // scanning stops without a separate end check.
  int peek_or_null() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : 0; }
  void eat() { ++i_; }
  // At the end it returns -1 and leaves i_ in place.
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }

  // Skips white space; returns the next byte without consuming it, -1 at the end.
  int parse_whitespace() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        // Apart from the line feed that makes parse_string fail, lines are counted only here, so
        // white space skipped any other way would spoil later positions.
        ++line_;
        line_start_ = i_ + 1;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return static_cast<unsigned char>(c);
      }
      ++i_;
    }
    return -1;
  }

  // The first byte that is not white space decides what is parsed. On failure the content of out
  // must not be used.
  Status parse_value(Value& out) {
    int c = parse_whitespace();
    if (c < 0) return std::unexpected(peek_error(kEofValue));
    // Taken before a container's own line feeds move the line tracking past it.
    const Position before = position_of(i_);
    switch (c) {
      case 'n':
        eat();
        // The first letter is already taken, so only the rest is compared.
        if (auto st = parse_ident("ull"); !st) return st;
        out = Value::null();
        break;
      case 't':
        eat();
        if (auto st = parse_ident("rue"); !st) return st;
        out = Value::boolean(true);
        break;
      case 'f':
        eat();
        if (auto st = parse_ident("alse"); !st) return st;
        out = Value::boolean(false);
        break;
      case '-':
        eat();
        // The sign is consumed first, and parse_number steps back one byte to include it in the
        // number's text.
        if (auto st = parse_number(false, out); !st) return st;
        break;
      case '"': {
        eat();
        std::string text;
        if (auto st = parse_string(text); !st) return st;
        out = Value::string(std::move(text));
        break;
      }
      case '[':
      case '{': {
        // The counter starts one above max_depth, so exactly max_depth nested containers are
        // accepted: with a limit of 2 it goes 3, 2, 1, and the third bracket reaches 0. This
        // bounds the recursion and with it the stack.
        if (--remaining_depth_ == 0) return std::unexpected(peek_error(kRecursionLimit));
        eat();
        auto st = c == '[' ? parse_array(out) : parse_object(out);
        if (!st) return st;
        ++remaining_depth_;
        break;
      }
      default:
        if (c >= '0' && c <= '9') {
          if (auto st = parse_number(true, out); !st) return st;
          break;
        }
        return std::unexpected(peek_error(kExpectedValue));
    }
    // i_ is now past the value, so this position is its last byte: in "[12]" the number gets
    // column 1 as before and column 3 as last.
    out.set_positions(before, position_of(i_));
    return {};
  }

  Status parse_ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      // The byte is taken before it is compared, so "nuxl" is reported at column 3. What follows
      // the word is not looked at: in "nullx" the x is left for the caller to refuse.
      int c = next();
      if (c < 0) return std::unexpected(error(kEofValue));
      if (c != static_cast<unsigned char>(*p)) return std::unexpected(error(kExpectedIdent));
    }
    return {};
  }

  Status parse_array(Value& out) {
    std::vector<Value> items;
    bool first = true;
    for (;;) {
      int c = parse_whitespace();
      if (c < 0) return std::unexpected(peek_error(kEofList));
      // Reached with a closing bracket only in an empty array or straight after an item; the one
      // after a comma is caught below.
      if (c == ']') break;
      if (first) {
        first = false;
      } else if (c == ',') {
        eat();
        // An item must follow the comma: "[1,]" is a trailing comma, and "[1," reports the end of
        // a value rather than of a list.
        int d = parse_whitespace();
        if (d == ']') return std::unexpected(peek_error(kTrailingComma));
        if (d < 0) return std::unexpected(peek_error(kEofValue));
      } else {
        return std::unexpected(peek_error(kExpectedListCommaOrEnd));
      }
      Value item;
      if (auto st = parse_value(item); !st) return st;
      items.push_back(std::move(item));
    }
    eat();
    out = Value::array(std::move(items));
    return {};
  }

  Status parse_object(Value& out) {
    std::vector<Member> members;
    bool first = true;
    for (;;) {
      int c = parse_whitespace();
      if (c < 0) return std::unexpected(peek_error(kEofObject));
      if (c == '}') break;
      if (first) {
        first = false;
        // Checked apart from the later keys, because no comma comes before the first one.
        if (c != '"') return std::unexpected(peek_error(kKeyMustBeString));
      } else if (c == ',') {
        eat();
        int d = parse_whitespace();
        if (d == '}') return std::unexpected(peek_error(kTrailingComma));
        if (d < 0) return std::unexpected(peek_error(kEofValue));
        if (d != '"') return std::unexpected(peek_error(kKeyMustBeString));
      } else {
        return std::unexpected(peek_error(kExpectedObjectCommaOrEnd));
      }
      // parse_string expects to start behind the opening quote.
      eat();
      Member m;
      if (auto st = parse_string(m.key); !st) return st;
      int colon = parse_whitespace();
      if (colon < 0) return std::unexpected(peek_error(kEofObject));
      if (colon != ':') return std::unexpected(peek_error(kExpectedColon));
      // Taken before the colon is consumed, so it names the byte in front of it: column 4 in
      // {"a":1}, the key's closing quote.
      m.key_position = position_of(i_);
      eat();
      if (auto st = parse_value(m.value); !st) return st;
      // Repeated keys are all kept, in order; read_object refuses them for known fields, and
      // normalized keeps the last.
      members.push_back(std::move(m));
    }
    eat();
    out = Value::object(std::move(members));
    return {};
  }

  // Four bytes are taken before they are checked, so a bad digit is reported after all four.
  Result<std::uint16_t> hex4() {
    // i_ never exceeds the size, so the subtraction can't wrap. With too few bytes left, the fault
    // goes to the end of the input.
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return std::unexpected(error(kEofString));
    }
    std::uint16_t n = 0;
    bool valid = true;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      int d = 0;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        valid = false;
      }
      // For "00e9" n runs 0, 0, 14, 233. Four digits reach at most 0xFFFF, so 16 bits hold it; a
      // bad digit counts as 0 and the result is dropped.
      n = static_cast<std::uint16_t>(n * 16 + d);
    }
    if (!valid) return std::unexpected(error(kInvalidEscape));
    return n;
  }

  Status parse_unicode_escape(std::string& out) {
    auto n = hex4();
    if (!n) return std::unexpected(n.error());
    // A trailing surrogate can't come first; after this test only a leading one still needs a
    // partner.
    if (*n >= 0xDC00 && *n <= 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    if (*n < 0xD800 || *n > 0xDBFF) {
      append_utf8(out, static_cast<char32_t>(*n));
      return {};
    }
    if (peek() < 0) return std::unexpected(peek_error(kEofString));
    if (peek() != '\\') {
      // Taken before reporting, so that the position includes the byte that should have been a
      // backslash.
      eat();
      return std::unexpected(error(kEndOfHexEscape));
    }
    eat();
    if (peek() < 0) return std::unexpected(peek_error(kEofString));
    if (peek() != 'u') {
      eat();
      return std::unexpected(error(kEndOfHexEscape));
    }
    eat();
    auto n2 = hex4();
    if (!n2) return std::unexpected(n2.error());
    if (*n2 < 0xDC00 || *n2 > 0xDFFF) return std::unexpected(error(kLoneSurrogate));
    append_utf8(out, static_cast<char32_t>((static_cast<std::uint32_t>(*n - 0xD800) << 10) |
                    static_cast<std::uint32_t>(*n2 - 0xDC00)) +
                       0x10000);
    return {};
  }

  // After the opening quote; consumes the closing one.
  Status parse_string(std::string& out) {
    // The start of the plain bytes not copied yet. They are appended in one piece at the next
    // escape or at the closing quote.
    std::size_t run = i_;
    for (;;) {
      if (i_ == s_.size()) return std::unexpected(error(kEofString));
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        out.append(s_.substr(run, i_ - run));
        ++i_;
        // Checked once over the decoded text, so bad bytes anywhere in the string are reported at
        // its closing quote.
        if (!is_valid_utf8(out)) return std::unexpected(error(kInvalidCodePoint));
        return {};
      }
      if (c == '\\') {
        out.append(s_.substr(run, i_ - run));
        ++i_;
        int e = next();
        switch (e) {
          case -1: return std::unexpected(error(kEofString));
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u':
            if (auto st = parse_unicode_escape(out); !st) return st;
            break;
          default: return std::unexpected(error(kInvalidEscape));
        }
        // The next plain run begins after the escape, whose own bytes must not be copied.
        run = i_;
        continue;
      }
      if (c < 0x20) {
        // Taken first, so that the position counts it. A line feed also starts a new line, and the
        // fault is then column 0 of that line.
        ++i_;
        if (c == '\n') {
          ++line_;
          line_start_ = i_;
        }
        return std::unexpected(error(kControlCharacter));
      }
      ++i_;
    }
  }

  // After an optional "-": an integer stays exact while it fits (u64, or i64 when negative);
  // a fraction, an exponent or a larger magnitude makes a double, as the other readers do.
  Status parse_number(bool positive, Value& out) {
    // Includes the minus sign, since the text from here on is what gets converted to a double.
    const std::size_t start = positive ? i_ : i_ - 1;
    int c = next();
    if (c < 0) return std::unexpected(error(kEofValue));
    std::uint64_t significand = 0;
    bool overflow = false;
    if (c == '0') {
      int d = peek_or_null();
      // A leading zero must stand alone, so "01" is refused at column 2.
      if (d >= '0' && d <= '9') return std::unexpected(peek_error(kInvalidNumber));
    } else if (c >= '1' && c <= '9') {
      significand = static_cast<std::uint64_t>(c - '0');
      for (;;) {
        int d = peek_or_null();
        if (d < '0' || d > '9') break;
        auto digit = static_cast<std::uint64_t>(d - '0');
        // Tested before multiplying, as the product could wrap. With 1844674407370955161 so far, a
        // 5 still fits and gives the largest u64, but a 6 does not. The remaining digits are still
        // consumed, because the whole text is converted later.
        if (!overflow && (significand > (UINT64_MAX - digit) / 10)) overflow = true;
        if (!overflow) significand = significand * 10 + digit;
        eat();
      }
    } else {
      return std::unexpected(error(kInvalidNumber));
    }
    bool is_float = overflow;
    if (peek_or_null() == '.') {
      is_float = true;
      eat();
      bool digit = false;
      while (peek_or_null() >= '0' && peek_or_null() <= '9') {
        eat();
        digit = true;
      }
      // A point needs at least one digit after it; "1." at the end of the input and "1.x" get
      // different texts.
      if (!digit) {
        return std::unexpected(peek_error(peek() < 0 ? kEofValue : kInvalidNumber));
      }
    }
    if (peek_or_null() == 'e' || peek_or_null() == 'E') {
      is_float = true;
      eat();
      if (peek_or_null() == '+' || peek_or_null() == '-') eat();
      // Taken rather than peeked at, so a bad byte after "1e" is itself the reported position.
      int d = next();
      if (d < 0) return std::unexpected(error(kEofValue));
      if (d < '0' || d > '9') return std::unexpected(error(kInvalidNumber));
      while (peek_or_null() >= '0' && peek_or_null() <= '9') eat();
    }
    if (!is_float) {
      if (positive) {
        out = Value::u64(significand);
        return {};
      }
      // -0 falls through to the double, as an integer would lose its sign. The bound is 2^63
      // because i64 reaches one further below zero than above.
      if (significand != 0 && significand <= (std::uint64_t{1} << 63)) {
        // Negated while unsigned, since 2^63 has no positive i64: for 5 this is 2^64 - 5, which
        // the cast turns into -5.
        out = Value::i64(static_cast<std::int64_t>(~significand + 1));
        return {};
      }
    }
    std::string_view text = s_.substr(start, i_ - start);
    double f = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), f);
    (void)ptr;
    // from_chars gives this code for too large and too small alike and leaves f unchanged, so the
    // text has to tell them apart.
    if (ec == std::errc::result_out_of_range) {
      if (overflows(text)) return std::unexpected(error(kNumberOutOfRange));
      // Too small becomes zero with the sign kept: "-1e-400" reads as -0.0.
      f = text.front() == '-' ? -0.0 : 0.0;
    } else if (std::isinf(f)) {
      return std::unexpected(error(kNumberOutOfRange));
    }
    out = Value::f64(f);
    return {};
  }

  // Whether an out-of-range number text is too large (as opposed to too small).
  static bool overflows(std::string_view text) {
    long exponent = 0;
    std::size_t e = text.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view ex = text.substr(e + 1);
      bool neg = !ex.empty() && ex.front() == '-';
      if (!ex.empty() && (ex.front() == '-' || ex.front() == '+')) ex.remove_prefix(1);
      for (char c : ex) {
        // Capped so that a long run of exponent digits can't overflow the long.
        exponent = std::min(exponent * 10 + (c - '0'), 100000L);
      }
      if (neg) exponent = -exponent;
      text = text.substr(0, e);
    }
    // Magnitude order: digits before the point (after leading zeros) plus the exponent.
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    std::string_view whole = text.substr(0, text.find('.'));
    long order = 0;
    bool significant = false;
    for (char c : whole) {
      if (c != '0') significant = true;
      if (significant) ++order;
    }
    // For "1e400" this is 1 + 400, too large; for "1e-400" it is 1 - 400, too small.
    return order + exponent > 0;
  }

  std::string_view s_;
  // Index of the next unread byte, and so also the number of bytes consumed.
  std::size_t i_ = 0;
  std::uint64_t line_ = 1;
  // Index of the first byte of the current line; it must change together with line_.
  std::size_t line_start_ = 0;
  int remaining_depth_ = static_cast<int>(max_depth) + 1;
};

}  // namespace

Result<Value> parse(std::string_view bytes) { return Parser(bytes).run(); }

}  // namespace velmora::util_io::json
