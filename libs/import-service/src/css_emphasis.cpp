/*
 * Works out from CSS text whether an element is bold or italic. EmphasisSheet::add removes
 * comments, walks the top-level rules and hands each plain block to add_rule, which files the
 * font-style and font-weight answers under the class names it can read. match later looks up an
 * element's classes there and lets the strongest rule decide bold and italic separately. The
 * running rule number is shared by all add calls, so sheets must be added in document order and
 * before matching. parse_emphasis_declarations keeps no state and also works on a bare declaration
 * list.
 */
#include "velmora/import-service/css_emphasis.hpp"

#include <charconv>
#include <optional>
#include <tuple>

namespace velmora::import_service {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_css_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string_view trim_css(std::string_view s) {
  while (!s.empty() && is_css_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_css_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Past a quoted string starting at `pos` (a backslash escapes, a line break ends a bad string).
std::size_t skip_string(std::string_view text, std::size_t pos) {
  char quote = text[pos++];
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '\\') {
      // Steps over the escaped character too, so an escaped quote does not end the string.
      pos += 2;
    } else if (c == quote) {
      return pos + 1;
    } else if (c == '\n') {
      // The line break itself is left for the caller, which goes on scanning after it as ordinary
      // CSS.
      return pos;
    } else {
      ++pos;
    }
  }
  // A backslash as the last character pushes pos one past the end, so the size is returned and not
  // pos.
  return text.size();
}

// Comments become one space; an unclosed comment drops the rest, as CSS does.
std::string strip_comments(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  std::size_t pos = 0;
  while (pos < css.size()) {
    char c = css[pos];
    if (c == '"' || c == '\'') {
      std::size_t end = skip_string(css, pos);
      out.append(css.substr(pos, end - pos));
      pos = end;
    } else if (css.substr(pos, 2) == "/*") {
      std::size_t end = css.find("*/", pos + 2);
      if (end == npos) break;
      out.push_back(' ');
      pos = end + 2;
    } else {
      out.push_back(c);
      ++pos;
    }
  }
  return out;
}

// The first of `stops` at or after `pos` outside strings, or npos.
std::size_t find_outside_strings(std::string_view text, std::size_t pos, std::string_view stops) {
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"' || c == '\'') {
      pos = skip_string(text, pos);
    } else if (stops.find(c) != npos) {
      return pos;
    } else {
      ++pos;
    }
  }
  return npos;
}

// The "}" closing the block opened at `open`, nested blocks included, or npos.
std::size_t matching_brace(std::string_view text, std::size_t open) {
  // `open` must point at a "{": that brace raises the depth to 1, and in "{a{b}c}" the depth runs
  // 1, 2, 1, 0, so the last brace is the answer.
  int depth = 0;
  std::size_t pos = open;
  while ((pos = find_outside_strings(text, pos, "{}")) != npos) {
    depth += text[pos] == '{' ? 1 : -1;
    if (depth == 0) return pos;
    ++pos;
  }
  return npos;
}

// Markup that may wrap a sheet inside a style element, and CSS's own CDO/CDC, at the top level.
std::size_t skip_space_and_markers(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    std::string_view rest = text.substr(pos);
    if (is_css_space(rest.front())) {
      ++pos;
    } else if (rest.starts_with("<!--")) {
      pos += 4;
    } else if (rest.starts_with("-->")) {
      pos += 3;
    } else if (rest.starts_with("<![CDATA[")) {
      pos += 9;
    } else if (rest.starts_with("]]>")) {
      pos += 3;
    } else {
      break;
    }
  }
  return pos;
}

// Bytes from 0x80 up are accepted, which lets UTF-8 class names through byte by byte. A backslash
// is not, so a name written with CSS escapes is refused.
bool is_ident_char(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         u >= 0x80;
}

// An empty element means the selector was ".name" and fits every element.
struct SimpleSelector {
  std::string element;
  std::string class_name;
};

// ".name" or "tag.name", nothing else (no combinators, pseudo-classes, ids or several classes).
std::optional<SimpleSelector> parse_simple_selector(std::string_view s) {
  s = trim_css(s);
  std::size_t dot = s.find('.');
  if (dot == npos) return std::nullopt;
  // Splitting at the first dot is enough: in "p.a.b" the second dot lands in the name and in "div
  // p.a" the space lands in the tag, and both are refused below.
  std::string_view tag = s.substr(0, dot);
  std::string_view name = s.substr(dot + 1);
  for (std::size_t i = 0; i < tag.size(); ++i) {
    char c = tag[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!(alpha || (i > 0 && ((c >= '0' && c <= '9') || c == '-')))) return std::nullopt;
  }
  // A CSS name cannot begin with a digit, nor with a hyphen and a digit.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return std::nullopt;
  if (name.size() > 1 && name[0] == '-' && name[1] >= '0' && name[1] <= '9') return std::nullopt;
  for (char c : name) {
    if (!is_ident_char(c)) return std::nullopt;
  }
  // Only the element is lower-cased; class names keep their case and are matched exactly.
  return SimpleSelector{lower_ascii(tag), std::string(name)};
}

// Expects a trimmed, lower-case value. Index 7 exists whenever it is read, because plain "oblique"
// has already matched; "oblique 10deg" counts as italic.
Emphasis font_style(std::string_view value) {
  if (value == "italic" || value == "oblique" || (value.starts_with("oblique") && is_css_space(value[7]))) {
    return Emphasis::on;
  }
  if (value == "normal") return Emphasis::off;
  return Emphasis::unset;
}

Emphasis font_weight(std::string_view value) {
  if (value == "bold" || value == "bolder") return Emphasis::on;
  if (value == "normal") return Emphasis::off;
  int weight = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), weight);
  // The whole value must be a number from 1 to 1000, so "700px" and "lighter" stay unset; of the
  // valid ones, 600 is bold and 500 is not.
  if (ec != std::errc() || end != value.data() + value.size() || weight < 1 || weight > 1000) return Emphasis::unset;
  return weight >= 600 ? Emphasis::on : Emphasis::off;
}

}  // namespace

EmphasisStyle parse_emphasis_declarations(std::string_view declarations) {
  EmphasisStyle style;
  std::size_t pos = 0;
  // The last declaration needs no semicolon: end becomes the size, pos moves one past it and the
  // loop stops.
  while (pos <= declarations.size()) {
    std::size_t end = find_outside_strings(declarations, pos, ";");
    if (end == npos) end = declarations.size();
    std::string_view declaration = declarations.substr(pos, end - pos);
    pos = end + 1;
    std::size_t colon = declaration.find(':');
    if (colon == npos) continue;
    std::string name = lower_ascii(trim_css(declaration.substr(0, colon)));
    std::string value = lower_ascii(trim_css(declaration.substr(colon + 1)));
    if (std::size_t bang = value.find('!'); bang != npos) {
      // "bold !important" is read as "bold"; any other word after the "!" drops the declaration.
      if (trim_css(std::string_view(value).substr(bang + 1)) != "important") continue;
      value = std::string(trim_css(std::string_view(value).substr(0, bang)));
    }
    if (name == "font-style") {
      // A value that is not understood leaves the earlier one standing, as in "font-style: italic;
      // font-style: foo".
      if (Emphasis e = font_style(value); e != Emphasis::unset) style.italic = e;
    } else if (name == "font-weight") {
      if (Emphasis e = font_weight(value); e != Emphasis::unset) style.bold = e;
    }
  }
  return style;
}

void EmphasisSheet::add(std::string_view css) {
  std::string text = strip_comments(css);
  std::string_view view = text;
  std::size_t pos = 0;
  while (true) {
    pos = skip_space_and_markers(view, pos);
    if (pos >= view.size()) break;
    char c = view[pos];
    // A stray "}" or ";" between rules is stepped over, otherwise it would become part of the next
    // selector.
    if (c == '}' || c == ';') {
      ++pos;
      continue;
    }
    // An @-rule (@import, @media, @font-face, @page) brings nothing we read.
    std::size_t open = find_outside_strings(view, pos, c == '@' ? ";{" : "{");
    if (open == npos) break;
    if (view[open] == ';') {
      pos = open + 1;
      continue;
    }
    std::size_t close = matching_brace(view, open);
    if (close == npos) break;  // an unclosed block: nothing after it can be trusted
    std::string_view block = view.substr(open + 1, close - open - 1);
    // A block that holds another block is passed over whole, as are the contents of an @-rule, so
    // rules inside @media are not read.
    if (c != '@' && find_outside_strings(block, 0, "{") == npos) add_rule(view.substr(pos, open - pos), block);
    pos = close + 1;
  }
}

void EmphasisSheet::add_rule(std::string_view selectors, std::string_view declarations) {
  std::vector<SimpleSelector> simple;
  std::size_t pos = 0;
  while (pos <= selectors.size()) {
    std::size_t comma = selectors.find(',', pos);
    if (comma == npos) comma = selectors.size();
    // Each selector is judged alone: from ".a, p > b, .c" the rules for a and c are kept.
    if (auto s = parse_simple_selector(selectors.substr(pos, comma - pos))) simple.push_back(std::move(*s));
    pos = comma + 1;
  }
  if (simple.empty()) return;
  EmphasisStyle style = parse_emphasis_declarations(declarations);
  if (style == EmphasisStyle{}) return;
  // The number is taken only when something is stored, and all selectors of one rule share it.
  std::size_t order = next_order_++;
  for (SimpleSelector& s : simple) {
    by_class_[std::move(s.class_name)].push_back(Rule{std::move(s.element), style, order});
  }
}

// `element` must be in lower case, since it is compared exactly with the lower-cased names in the
// rules. Unset in the result means that no matching rule spoke about that property.
EmphasisStyle EmphasisSheet::match(std::string_view element, std::string_view class_attribute) const {
  EmphasisStyle result;
  using Rank = std::tuple<bool, std::size_t>;  // (names its element, order)
  std::optional<Rank> italic_rank;
  std::optional<Rank> bold_rank;
  std::size_t pos = 0;
  while (pos < class_attribute.size()) {
    while (pos < class_attribute.size() && is_css_space(class_attribute[pos])) ++pos;
    std::size_t end = pos;
    while (end < class_attribute.size() && !is_css_space(class_attribute[end])) ++end;
    if (end == pos) break;
    auto found = by_class_.find(std::string(class_attribute.substr(pos, end - pos)));
    pos = end;
    if (found == by_class_.end()) continue;
    for (const Rule& rule : found->second) {
      if (!rule.element.empty() && rule.element != element) continue;
      // Tuples compare left to right, so naming the element outweighs coming later: for a p of
      // class x, "p.x" with order 0 beats ".x" with order 1. Between equals the later rule wins.
      Rank rank{!rule.element.empty(), rule.order};
      if (rule.style.italic != Emphasis::unset && (!italic_rank || rank > *italic_rank)) {
        italic_rank = rank;
        result.italic = rule.style.italic;
      }
      if (rule.style.bold != Emphasis::unset && (!bold_rank || rank > *bold_rank)) {
        bold_rank = rank;
        result.bold = rule.style.bold;
      }
    }
  }
  return result;
}

}  // namespace velmora::import_service
