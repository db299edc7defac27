#include "yaml_writer.hpp"

#include <fmt/format.h>

#include <vector>

#include "velmora/util-io/utf8.hpp"
#include "yaml_reader.hpp"

namespace velmora::document_io::detail {
namespace {

// The reader takes a key written on its value's line only within 1,024 characters; a longer
// key is written as an explicit key ("? key" and ": value" on the next line). Counted in bytes,
// which are never fewer than characters.
constexpr std::size_t kMaxImplicitKey = 1000;

// What YAML reads as a line break or refuses to read unescaped (the reader accepts TAB, LF, CR,
// the printable ASCII range, U+0085 and U+00A0..U+D7FF, U+E000..U+FFFD, U+10000 and above).
bool needs_escape(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return true;
  if (cp >= 0x80 && cp <= 0x9F) return true;  // C1 controls; U+0085 also breaks lines
  if (cp == 0x2028 || cp == 0x2029) return true;  // line and paragraph separators break lines
  if (cp == 0xFFFE || cp == 0xFFFF) return true;
  return false;
}

void append_escape(std::string& out, char32_t cp) {
  switch (cp) {
    case 0x85:
      out += "\\N";
      return;
    case 0x2028:
      out += "\\L";
      return;
    case 0x2029:
      out += "\\P";
      return;
    default:
      break;
  }
  if (cp <= 0xFF) {
    out += fmt::format("\\x{:02X}", static_cast<unsigned>(cp));
  } else {
    out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
  }
}

bool is_indicator(char c) {
  switch (c) {
    case '-': case '?': case ':': case ',': case '[': case ']': case '{': case '}':
    case '#': case '&': case '*': case '!': case '|': case '>': case '\'': case '"':
    case '%': case '@': case '`':
      return true;
    default:
      return false;
  }
}

bool is_flow_indicator(char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// What the reader takes in a tag's shorthand suffix; "%" would start an escape, "!" a handle.
bool is_tag_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("-_;/?:@&=+$.~*'()").find(c) != std::string_view::npos;
}

bool is_tag_shorthand(std::string_view suffix) {
  if (suffix.empty()) return false;
  for (char c : suffix) {
    if (!is_tag_char(c)) return false;
  }
  return true;
}

// A tag as the reader resolved it, written so that it reads back the same: "!!name" for the
// core schema's, "!name" for a local one, else verbatim with its other bytes escaped.
void append_tag(std::string& out, std::string_view tag) {
  constexpr std::string_view core = "tag:yaml.org,2002:";
  if (tag.starts_with(core) && is_tag_shorthand(tag.substr(core.size()))) {
    out += "!!";
    out.append(tag.substr(core.size()));
    return;
  }
  if (tag.starts_with('!') && is_tag_shorthand(tag.substr(1))) {
    out.append(tag);
    return;
  }
  out += "!<";
  for (char c : tag) {
    if (is_tag_char(c) || c == '!' || c == ',' || c == '[' || c == ']') {
      out += c;
    } else {
      out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    }
  }
  out += '>';
}

// A value read with a tag keeps it: "!l 007" written back without its tag would read as 7.
void append_tag_of(std::string& out, const YamlValue& value, std::string_view after) {
  if (const auto* t = value.as_tagged()) {
    append_tag(out, t->tag);
    out.append(after);
  }
}

bool is_collection(const YamlValue& v) {
  return v.as_sequence() != nullptr || v.as_mapping() != nullptr;
}

bool is_empty_collection(const YamlValue& v) {
  if (const auto* s = v.as_sequence()) return s->empty();
  if (const auto* m = v.as_mapping()) return m->empty();
  return false;
}

bool reads_as_other_type(std::string_view text) {
  return is_null_plain(text) || text == "true" || text == "True" || text == "TRUE" ||
         text == "false" || text == "False" || text == "FALSE" || core_number(text).has_value();
}

void append_scalar(std::string& out, const YamlValue& value);
void append_flow(std::string& out, const YamlValue& value);

// A mapping key on one line: texts bare when safe, collections in flow form.
void append_key(std::string& out, const YamlValue& key) {
  append_tag_of(out, key, " ");
  const YamlValue& k = key.untagged();
  if (const auto* s = k.as_string()) {
    // A bare "true" or "12" would come back as a boolean or a number.
    if (s->empty() || reads_as_other_type(*s)) {
      append_quoted(out, *s);
    } else {
      append_plain_text(out, *s);
    }
  } else if (is_collection(k)) {
    append_flow(out, k);
  } else {
    append_scalar(out, k);
  }
}

void append_scalar(std::string& out, const YamlValue& value) {
  append_tag_of(out, value, " ");
  const YamlValue& v = value.untagged();
  if (v.is_null()) {
    out += '~';
  } else if (const auto* b = v.as_bool()) {
    out += *b ? "true" : "false";
  } else if (const auto* n = v.as_number()) {
    out += n->as_written();
  } else if (const auto* s = v.as_string()) {
    append_quoted(out, *s);
  } else {
    append_flow(out, v);
  }
}

void append_flow(std::string& out, const YamlValue& value) {
  const YamlValue& v = value.untagged();
  if (!is_collection(v)) {
    append_scalar(out, value);
    return;
  }
  append_tag_of(out, value, " ");
  if (const auto* seq = v.as_sequence()) {
    out += '[';
    for (std::size_t i = 0; i < seq->size(); ++i) {
      if (i > 0) out += ", ";
      append_flow(out, (*seq)[i]);
    }
    out += ']';
  } else if (const auto* map = v.as_mapping()) {
    out += '{';
    for (std::size_t i = 0; i < map->size(); ++i) {
      if (i > 0) out += ", ";
      append_tag_of(out, (*map)[i].key, " ");
      const YamlValue& k = (*map)[i].key.untagged();
      if (const auto* s = k.as_string()) {
        append_quoted(out, *s);
      } else {
        append_flow(out, k);
      }
      out += ": ";
      append_flow(out, (*map)[i].value);
    }
    out += '}';
  }
}

// The lines of a non-empty sequence or mapping at indentation 0.
void block_lines(const YamlValue& value, std::vector<std::string>& lines) {
  const YamlValue& v = value.untagged();
  if (const auto* seq = v.as_sequence()) {
    for (const auto& raw : *seq) {
      const YamlValue& item = raw.untagged();
      if (is_collection(item) && !is_empty_collection(item)) {
        std::vector<std::string> sub;
        block_lines(item, sub);
        if (raw.as_tagged() != nullptr) {
          // The tag takes the item's line; the collection starts on the next one.
          std::string line = "- ";
          append_tag_of(line, raw, "");
          lines.push_back(std::move(line));
          for (const auto& s : sub) lines.push_back("  " + s);
          continue;
        }
        lines.push_back("- " + sub.front());
        for (std::size_t i = 1; i < sub.size(); ++i) lines.push_back("  " + sub[i]);
      } else {
        std::string line = "- ";
        append_scalar(line, raw);
        lines.push_back(std::move(line));
      }
    }
    return;
  }
  const auto& map = *v.as_mapping();
  for (const auto& entry : map) {
    std::string key;
    append_key(key, entry.key);
    std::string line;
    if (key.size() > kMaxImplicitKey) {
      lines.push_back("? " + key);
    } else {
      line = std::move(key);
    }
    const YamlValue& item = entry.value.untagged();
    if (is_collection(item) && !is_empty_collection(item)) {
      line += ':';
      if (entry.value.as_tagged() != nullptr) line += ' ';
      append_tag_of(line, entry.value, "");
      lines.push_back(std::move(line));
      std::vector<std::string> sub;
      block_lines(item, sub);
      for (auto& s : sub) lines.push_back("  " + s);
    } else {
      line += ": ";
      append_scalar(line, entry.value);
      lines.push_back(std::move(line));
    }
  }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    const auto uc = static_cast<unsigned char>(c);
    if (uc >= 0x20 && uc < 0x7F) {
      out += c;
      ++i;
      continue;
    }
    const std::size_t valid = util_io::valid_utf8_prefix(text.substr(i, 4));
    if (valid == 0) {
      // Not UTF-8: passed through untouched rather than guessed at.
      out += c;
      ++i;
      continue;
    }
    std::size_t pos = i;
    const char32_t cp = util_io::next_code_point(text, pos);
    if (needs_escape(cp)) {
      append_escape(out, cp);
    } else {
      out.append(text.substr(i, pos - i));
    }
    i = pos;
  }
  out += '"';
}

bool is_plain_safe(std::string_view text, bool flow) {
  if (text.empty()) return false;
  if (text == "~" || text == "null" || text == "Null" || text == "NULL") return false;
  const char first = text.front();
  if (is_indicator(first)) {
    // "-", "?" and ":" may start a plain scalar when a safe character follows.
    const bool may_start = first == '-' || first == '?' || first == ':';
    if (!may_start || text.size() < 2) return false;
    const char next = text[1];
    if (next == ' ' || next == '\t' || (flow && is_flow_indicator(next))) return false;
  }
  if (text.front() == ' ' || text.back() == ' ') return false;
  if (text.back() == ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;  // TAB, line breaks and controls
    if (c >= 0x80) {
      const std::size_t valid = util_io::valid_utf8_prefix(text.substr(i, 4));
      if (valid == 0) return false;
      std::size_t pos = i;
      const char32_t cp = util_io::next_code_point(text, pos);
      if (needs_escape(cp) || cp == 0xFEFF || cp == 0xA0) return false;
      i = pos - 1;
      continue;
    }
    // Inside a flow collection older readers take any ':' for a value indicator.
    if (c == ':' && (flow || (i + 1 < text.size() && text[i + 1] == ' '))) return false;
    if (c == '#' && text[i - 1] == ' ') return false;  // i > 0: '#' first is an indicator
    if (flow && is_flow_indicator(static_cast<char>(c))) return false;
  }
  return true;
}

void append_plain_text(std::string& out, std::string_view text, bool flow) {
  if (text.empty() || is_plain_safe(text, flow)) {
    out.append(text);
  } else {
    append_quoted(out, text);
  }
}

void append_entry(std::string& out, std::string_view key, const YamlValue& value,
                  std::string_view key_tag) {
  std::string written;
  if (!key_tag.empty()) {
    append_tag(written, key_tag);
    written += ' ';
  }
  // A top-level key starts its line, where "---" or "..." followed by a blank would start or
  // end a YAML document: such keys are quoted.
  if (key.empty() || key.starts_with("---") || key.starts_with("...")) {
    append_quoted(written, key);
  } else {
    append_plain_text(written, key);
  }
  if (written.size() > kMaxImplicitKey) {
    out += "? ";
    out += written;
    out += "\n";
  } else {
    out += written;
  }
  out += ": ";
  const YamlValue& v = value.untagged();
  if (!is_collection(v)) {
    append_scalar(out, value);
    out += '\n';
    return;
  }
  append_tag_of(out, value, "");
  out += '\n';
  if (is_empty_collection(v)) {
    out += v.as_sequence() != nullptr ? "  []\n" : "  {}\n";
    return;
  }
  std::vector<std::string> lines;
  block_lines(v, lines);
  for (const auto& line : lines) {
    out += "  ";
    out += line;
    out += '\n';
  }
}

}  // namespace velmora::document_io::detail
