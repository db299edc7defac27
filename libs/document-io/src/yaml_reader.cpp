/*
 * Reads YAML text in two steps. parse_yaml turns libyaml's events into a tree of RawNode that
 * keeps tags, styles, positions and byte ranges, and to_yaml_value then resolves that tree into
 * values by the core schema. Untagged plain scalars may become null, booleans or numbers, while
 * quoted and block ones stay text. Syntax errors and exceeded limits come back as messages with a
 * line and column. entry_text_reads_as runs both steps on stored source lines to tell whether they
 * still stand for a given key and value.
 */
#include "yaml_reader.hpp"

#include <yaml.h>

#include <charconv>
#include <fmt/format.h>
#include <map>
#include <memory>

namespace velmora::document_io::detail {
namespace {

// Bounds what a damaged or hostile front matter can cost: nesting drives recursion, aliases can
// multiply a few bytes into billions of nodes.
constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kMaxNodes = 100000;

// libyaml expands the `!!` shorthand to this prefix, so `!!int` arrives as the prefix followed by
// `int`.
constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// Counts the node itself and everything below it: a sequence of two scalars is 3, and a mapping's
// keys and values count separately.
std::size_t count_nodes(const RawNode& node) {
  std::size_t n = 1;
  for (const auto& item : node.items) n += count_nodes(item);
  return n;
}

std::string at(const YamlMark& mark) {
  return fmt::format("at line {} column {}", mark.line, mark.column);
}

// Builds the node tree from libyaml's events. Collections still open wait on stack_; a finished
// node joins the items of the top one, or becomes root_ when none is open. A mapping's children
// lie flat in items as key, value, key, value. The text is not copied, so it must outlive the
// reader.
class EventReader {
 public:
  EventReader(std::string_view text, std::size_t first_line)
      : text_(text), first_line_(first_line) {
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    // With the encoding set, libyaml does not choose one from a byte order mark, and the offset
    // table below can count on UTF-8.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    // libyaml counts its marks' index in characters.
    byte_at_.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Bytes of the form 10xxxxxx continue a character and get no entry. For "aéb" the finished
      // table is 0, 1, 3, 4.
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) byte_at_.push_back(i);
    }
    byte_at_.push_back(text.size());
  }
  ~EventReader() { yaml_parser_delete(&parser_); }
  // A copy would share the parser's buffers, and both destructors would free them.
  EventReader(const EventReader&) = delete;
  EventReader& operator=(const EventReader&) = delete;

  // Call it once: it reads the parser to its end and moves the root out.
  std::expected<std::optional<RawNode>, std::string> run() {
    std::size_t documents = 0;
    while (true) {
      yaml_event_t event;
      // The guard is set up only after this test, so a filled event is freed on every way out of
      // the loop body. Its strings die with it, which is why the cases copy them.
      if (yaml_parser_parse(&parser_, &event) == 0) return std::unexpected(parser_error());
      std::unique_ptr<yaml_event_t, void (*)(yaml_event_t*)> guard(&event, yaml_event_delete);
      const YamlMark mark = to_mark(event.start_mark);
      switch (event.type) {
        case YAML_STREAM_END_EVENT:
          return std::move(root_);
        case YAML_DOCUMENT_START_EVENT:
          if (++documents > 1) {
            return std::unexpected(
                fmt::format("more than one YAML document in the front matter {}", at(mark)));
          }
          break;
        case YAML_SCALAR_EVENT: {
          RawNode node;
          node.kind = RawNode::Kind::Scalar;
          node.text.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                           event.data.scalar.length);
          // Style decides later how the text is read: a plain 7 becomes a number, a quoted "7"
          // stays text.
          node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
          node.block = event.data.scalar.style == YAML_LITERAL_SCALAR_STYLE ||
                       event.data.scalar.style == YAML_FOLDED_SCALAR_STYLE;
          node.tag = tag_text(event.data.scalar.tag);
          node.mark = mark;
          node.start = offset_of(event.start_mark);
          node.end = offset_of(event.end_mark);
          if (auto r = add(std::move(node), event.data.scalar.anchor); !r) return std::unexpected(r.error());
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          // Tested before the push, so no more than kMaxDepth collections are ever open.
          if (stack_.size() >= kMaxDepth) {
            return std::unexpected(
                fmt::format("nesting deeper than {} levels {}", kMaxDepth, at(mark)));
          }
          const bool seq = event.type == YAML_SEQUENCE_START_EVENT;
          Open open;
          open.node.kind = seq ? RawNode::Kind::Sequence : RawNode::Kind::Mapping;
          open.node.tag = tag_text(seq ? event.data.sequence_start.tag : event.data.mapping_start.tag);
          open.node.mark = mark;
          open.node.flow = seq ? event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                               : event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
          open.node.start = offset_of(event.start_mark);
          const yaml_char_t* anchor =
              seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
          if (anchor != nullptr) open.anchor = reinterpret_cast<const char*>(anchor);
          stack_.push_back(std::move(open));
          if (auto r = spend(1, mark); !r) return std::unexpected(r.error());
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          // libyaml pairs each end event with a start, so the stack is not empty here.
          Open open = std::move(stack_.back());
          stack_.pop_back();
          if (open.node.flow) {
            open.node.end = offset_of(event.end_mark);
          } else {
            // libyaml marks the end of a block collection where the next token stands, past blank
            // lines and comments. The last child's end keeps those out of the range.
            open.node.end = open.node.items.empty() ? open.node.start : open.node.items.back().end;
          }
          // Stored only when the collection is complete, so an alias inside it cannot refer to it
          // and the tree has no cycles. A name used again replaces the earlier node.
          if (!open.anchor.empty()) anchors_[open.anchor] = open.node;
          if (auto r = attach(std::move(open.node)); !r) return std::unexpected(r.error());
          break;
        }
        case YAML_ALIAS_EVENT: {
          const std::string name(reinterpret_cast<const char*>(event.data.alias.anchor));
          const auto it = anchors_.find(name);
          if (it == anchors_.end()) {
            return std::unexpected(fmt::format("unknown anchor '{}' {}", name, at(mark)));
          }
          // The full size is charged before the copy is made, so an expansion over the limit is
          // refused before it takes memory. Each alias to a list of 9 scalars costs 10.
          if (auto r = spend(count_nodes(it->second), mark); !r) return std::unexpected(r.error());
          RawNode copy(it->second);
          // An enclosing block collection takes its end from its last child, so the copy needs the
          // alias's own range rather than that of the anchored node.
          copy.start = offset_of(event.start_mark);
          copy.end = offset_of(event.end_mark);
          if (auto r = attach(std::move(copy)); !r) return std::unexpected(r.error());
          break;
        }
        default:
          break;
      }
    }
  }

 private:
  // A collection whose end event has not come yet, with its anchor name, empty if it has none.
  struct Open {
    RawNode node;
    std::string anchor;
  };

  // Adds to the running total of the whole text; exactly kMaxNodes still passes.
  std::expected<void, std::string> spend(std::size_t nodes, const YamlMark& mark) {
    nodes_ += nodes;
    if (nodes_ > kMaxNodes) {
      return std::unexpected(
          fmt::format("front matter expands to more than {} values {}", kMaxNodes, at(mark)));
    }
    return {};
  }

  std::expected<void, std::string> add(RawNode node, const yaml_char_t* anchor) {
    if (auto r = spend(1, node.mark); !r) return r;
    // The anchor's copy is taken before the node is moved into the tree.
    if (anchor != nullptr) anchors_[reinterpret_cast<const char*>(anchor)] = node;
    return attach(std::move(node));
  }

  std::expected<void, std::string> attach(RawNode node) {
    if (stack_.empty()) {
      root_ = std::move(node);
    } else {
      stack_.back().node.items.push_back(std::move(node));
    }
    return {};
  }

  static std::string tag_text(const yaml_char_t* tag) {
    return tag == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(tag));
  }

  // Turns libyaml's character index into a byte offset: in "aéb", index 2 is byte 3. An index
  // beyond the table gives the end of the text.
  std::size_t offset_of(const yaml_mark_t& m) const {
    return m.index < byte_at_.size() ? byte_at_[m.index] : text_.size();
  }

  YamlMark to_mark(const yaml_mark_t& m) const {
    return YamlMark{m.line + first_line_, m.column + 1};
  }

  // libyaml's reader errors carry a byte offset rather than a position.
  YamlMark mark_of_offset(std::size_t offset) const {
    YamlMark mark{first_line_, 1};
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c == '\n') {
        ++mark.line;
        mark.column = 1;
      } else if ((c & 0xC0) != 0x80) {
        // Continuation bytes do not move the column, so it counts characters as the other marks
        // do.
        ++mark.column;
      }
    }
    return mark;
  }

  std::string parser_error() const {
    const char* problem = parser_.problem != nullptr ? parser_.problem : "invalid YAML";
    if (parser_.error == YAML_READER_ERROR) {
      return fmt::format("{} {}", problem, at(mark_of_offset(parser_.problem_offset)));
    }
    std::string out = fmt::format("{} {}", problem, at(to_mark(parser_.problem_mark)));
    // The context, when libyaml gives one, says what was being parsed and where that began, such
    // as a mapping left open far above the problem.
    if (parser_.context != nullptr) {
      out += fmt::format(", {} {}", parser_.context, at(to_mark(parser_.context_mark)));
    }
    return out;
  }

  std::string_view text_;
  std::size_t first_line_;
  yaml_parser_t parser_;
  std::vector<Open> stack_;
  std::optional<RawNode> root_;
  std::map<std::string, RawNode> anchors_;
  // Values so far, with aliases at their expanded size.
  std::size_t nodes_ = 0;
  std::vector<std::size_t> byte_at_;  // the byte offset of each character, then the text's size
};

bool all_of(std::string_view s, bool (*pred)(char)) {
  // An empty run is no match, so "0o", "0x" or a lone "-" does not pass as a number.
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<double> parse_double(std::string_view s) {
  // from_chars takes a leading '-' but not a '+'.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double d = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // Text left over after the number means that the whole was not one.
  if (ptr != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // A magnitude past double's range reads as infinity, a tiny one as zero.
    const bool neg = !s.empty() && s.front() == '-';
    // from_chars reports both extremes with the same error, so the sign of the exponent tells them
    // apart: 1e400 gives infinity and 1e-400 gives zero.
    const auto e = s.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
    if (tiny) return neg ? -0.0 : 0.0;
    return neg ? -HUGE_VAL : HUGE_VAL;
  }
  if (ec != std::errc()) return std::nullopt;
  return d;
}

// Tests the spelling only and computes nothing. "1.", ".5" and "1e3" pass; "." and "1e" do not.
// Infinity may carry a sign, but NaN may not.
bool is_core_float(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  std::string_view t = s;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  if (t == ".inf" || t == ".Inf" || t == ".INF") return true;
  // [0-9]* ( \. [0-9]* )? ( [eE] [-+]? [0-9]+ )? with at least one digit before the exponent
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && is_digit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    if (i == t.size()) return false;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  return i == t.size();
}

// No result means that the text is a string: `yes` and `tRUE` stay text.
std::optional<YamlValue> resolve_plain(std::string_view text) {
  if (is_null_plain(text)) return YamlValue(YamlNull{});
  if (text == "true" || text == "True" || text == "TRUE") return YamlValue(true);
  if (text == "false" || text == "False" || text == "FALSE") return YamlValue(false);
  if (auto n = core_number(text)) return YamlValue(*n);
  return std::nullopt;
}

YamlValue resolve_scalar_untagged(const RawNode& node) {
  if (node.plain) {
    if (auto v = resolve_plain(node.text)) return *v;
  }
  return YamlValue(node.text);
}

}  // namespace

// `first_line` is the number given to the first line of `text` in marks and errors. A text without
// any document, such as one of comments alone, succeeds with an empty optional.
std::expected<std::optional<RawNode>, std::string> parse_yaml(std::string_view text,
                                                              std::size_t first_line) {
  EventReader reader(text, first_line);
  return reader.run();
}

// The empty text counts because an entry such as `key:` has an empty plain scalar as its value.
bool is_null_plain(std::string_view text) {
  return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

namespace {

// Tries octal, hex, decimal integer and then float. 0o17 gives 15 and 0x1F gives 31; a sign in
// front of either prefix makes the text no number. Integers of zero and up are held unsigned,
// negative ones signed.
std::optional<YamlNumber> parse_core_number(std::string_view text) {
  if (text.starts_with("0o") && all_of(text.substr(2), is_octal)) {
    std::uint64_t v = 0;
    const auto digits = text.substr(2);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 8);
    // Octal or hex digits beyond 64 bits give no number, so the text stays a string, unlike a
    // decimal, which falls back to a double.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return YamlNumber{v};
  }
  if (text.starts_with("0x") && all_of(text.substr(2), is_hex)) {
    std::uint64_t v = 0;
    const auto digits = text.substr(2);
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return YamlNumber{v};
  }
  std::string_view body = text;
  const bool negative = !body.empty() && body.front() == '-';
  if (!body.empty() && (body.front() == '-' || body.front() == '+')) body.remove_prefix(1);
  if (all_of(body, is_digit)) {
    if (negative) {
      std::int64_t v = 0;
      // Parsed with its sign, so that -9223372036854775808 fits; its digits alone would exceed the
      // signed range.
      const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      if (ec == std::errc() && ptr == text.data() + text.size()) {
        // "-0" takes the unsigned form, so zero has one representation among the integers.
        if (v == 0) return YamlNumber{std::uint64_t{0}};
        return YamlNumber{v};
      }
    } else {
      std::uint64_t v = 0;
      const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
      if (ec == std::errc() && ptr == body.data() + body.size()) return YamlNumber{v};
    }
    // Too large for 64 bits: the core schema still reads a number, whose digits are kept.
    if (auto d = parse_double(text)) return YamlNumber{*d, std::string(text)};
    return std::nullopt;
  }
  // This must come before parse_double, because from_chars also accepts words such as "inf" and
  // "nan", which are plain strings in the core schema.
  if (!is_core_float(text)) return std::nullopt;
  std::string_view t = text;
  const bool neg = t.starts_with('-');
  if (neg || t.starts_with('+')) t.remove_prefix(1);
  if (t == ".nan" || t == ".NaN" || t == ".NAN") return YamlNumber{std::nan("")};
  if (t == ".inf" || t == ".Inf" || t == ".INF") return YamlNumber{neg ? -HUGE_VAL : HUGE_VAL};
  if (auto d = parse_double(text)) return YamlNumber{*d};
  return std::nullopt;
}

}  // namespace

// Where the number's own text differs from the source, the source spelling is kept in `written`,
// so the way the author wrote it is not lost.
std::optional<YamlNumber> core_number(std::string_view text) {
  auto number = parse_core_number(text);
  if (number && number->text() != text) number->written = std::string(text);
  return number;
}

// Resolves a node and all below it. The tag is looked at first: a core tag that fits is dropped
// once applied, and one that says something else stays wrapped around the value.
YamlValue to_yaml_value(const RawNode& node) {
  const std::string& tag = node.tag;
  const bool core = tag.starts_with(kCoreTagPrefix);
  const std::string_view core_name =
      core ? std::string_view(tag).substr(kCoreTagPrefix.size()) : std::string_view();

  YamlValue inner;
  switch (node.kind) {
    case RawNode::Kind::Scalar:
      // `! 7` and `!!str 7` both give the text "7".
      if (tag == "!" || core_name == "str") return YamlValue(node.text);
      if (core_name == "null" || core_name == "bool" || core_name == "int" ||
          core_name == "float") {
        // An explicit core tag asks for that type; a text that is not of it keeps its tag.
        if (auto v = resolve_plain(node.text)) {
          // `!!int 7` fits and gives the number, while `!!int abc` keeps tag and text. The style
          // plays no part, so `!!int "7"` is a number too.
          const bool fits = (core_name == "null" && v->is_null()) ||
                            (core_name == "bool" && v->as_bool() != nullptr) ||
                            (core_name == "int" && v->as_number() && v->as_number()->is_integer()) ||
                            (core_name == "float" && v->as_number() != nullptr);
          if (fits) {
            if (core_name == "float" && v->as_number()->is_integer()) {
              return YamlValue::floating(*parse_double(node.text));
            }
            return *v;
          }
        }
        return YamlValue::tagged(tag, YamlValue(node.text));
      }
      // Any other tag names the type itself: the core schema's reading of the text does not
      // apply, so `!l 007` keeps its text rather than becoming the number 7.
      if (!tag.empty()) return YamlValue::tagged(tag, YamlValue(node.text));
      // Only scalars without a tag get this far.
      inner = resolve_scalar_untagged(node);
      break;
    case RawNode::Kind::Sequence: {
      YamlSequence seq;
      seq.reserve(node.items.size());
      for (const auto& item : node.items) seq.push_back(to_yaml_value(item));
      inner = YamlValue(std::move(seq));
      if (core_name == "seq") return inner;
      break;
    }
    case RawNode::Kind::Mapping: {
      YamlMapping map;
      map.reserve(node.items.size() / 2);
      // Keys and values alternate, so they are taken in pairs. Repeated keys are all kept, in
      // order.
      for (std::size_t i = 0; i + 1 < node.items.size(); i += 2) {
        map.push_back(YamlMappingEntry{to_yaml_value(node.items[i]), to_yaml_value(node.items[i + 1])});
      }
      inner = YamlValue(std::move(map));
      if (core_name == "map") return inner;
      break;
    }
  }
  // A bare `!` names no type for a collection, so it is dropped like an empty tag.
  if (tag.empty() || tag == "!") return inner;
  return YamlValue::tagged(tag, std::move(inner));
}

// True only if `text` is a block mapping with a single entry whose key, key tag and value all
// equal those given. False costs the caller no data: it writes the entry anew and loses just the
// old layout.
bool entry_text_reads_as(std::string_view text, std::string_view key, std::string_view key_tag,
                         const YamlValue& value) {
  if (text.empty()) return false;
  for (std::size_t at = 0; at < text.size();) {
    const std::string_view line = text.substr(at);
    // Written back into a front matter, a line that begins like this could end it or the YAML
    // document, even where the text parses on its own.
    if (line.starts_with("---") || line.starts_with("...")) return false;
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  // Parsed by itself, so an alias to an anchor in another entry is unknown here and the answer is
  // false.
  const auto parsed = parse_yaml(text, 1);
  if (!parsed || !*parsed) return false;
  const RawNode& root = **parsed;
  // `{a: 1}` or an indented entry parses alone but could not stand among the other top-level
  // lines. Two items are one key and its value.
  if (root.kind != RawNode::Kind::Mapping || root.flow || root.mark.column != 1 || root.items.size() != 2) {
    return false;
  }
  const RawNode& k = root.items[0];
  if (k.kind != RawNode::Kind::Scalar || k.text != key || k.tag != key_tag) return false;
  return to_yaml_value(root.items[1]) == value;
}

std::string_view describe_kind(const RawNode& node) {
  switch (node.kind) {
    case RawNode::Kind::Sequence:
      return "a sequence";
    case RawNode::Kind::Mapping:
      return "a mapping";
    case RawNode::Kind::Scalar:
      break;
  }
  // A plain `~` or an empty plain value is called null; a quoted empty string is still a scalar.
  return node.plain && is_null_plain(node.text) ? "null" : "a scalar";
}

}  // namespace velmora::document_io::detail
