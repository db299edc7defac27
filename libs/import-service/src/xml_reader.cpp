/*
 * Splits XML or loose HTML into events, one per call of next(), moving a single position forward
 * through the input. Text runs are decoded on the way out; comments, declarations and processing
 * instructions are passed over without an event. Strict mode turns irregular syntax into errors
 * and checks end tags against a stack of open names. Lax mode keeps odd text as written, does not
 * pair tags, and treats script and style content as raw text: the start tag records the element
 * name, and the following call to next() uses it to find the end.
 */
#include "velmora/import-service/xml_reader.hpp"

#include <gumbo.h>

#include <charconv>
#include <cstdint>

#include "text_util.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Any byte from 0x80 up is accepted, so names outside ASCII pass without being decoded.
bool is_name_start(char c) {
  auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || u >= 0x80;
}
bool is_name_char(char c) {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The text of a GumboNode subtree's first text node.
const GumboNode* first_text(const GumboNode* node) {
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return node;
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT) return nullptr;
  const GumboVector& children = node->type == GUMBO_NODE_ELEMENT ? node->v.element.children
                                                                 : node->v.document.children;
  for (unsigned i = 0; i < children.length; ++i) {
    if (const GumboNode* t = first_text(static_cast<const GumboNode*>(children.data[i]))) return t;
  }
  return nullptr;
}

// An HTML5 named entity ("&name;") decoded through the HTML5 parser's own table; none when
// the name is unknown.
std::optional<std::string> html_named_entity(std::string_view reference) {
  // These frequent names are answered from the table, which spares a full HTML parse for each
  // occurrence.
  static constexpr std::pair<std::string_view, std::string_view> common[] = {
      {"&nbsp;", "\u00A0"}, {"&mdash;", "\u2014"}, {"&ndash;", "\u2013"}, {"&hellip;", "\u2026"},
      {"&lsquo;", "\u2018"}, {"&rsquo;", "\u2019"}, {"&ldquo;", "\u201C"}, {"&rdquo;", "\u201D"}};
  for (const auto& [name, value] : common) {
    if (name == reference) return std::string(value);
  }
  std::string html(reference);
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  std::optional<std::string> result;
  if (const GumboNode* t = first_text(output->root)) {
    std::string_view decoded = t->v.text.text;
    // The parser leaves a reference it does not know as plain text, so output equal to the input
    // means the name is unknown.
    if (decoded != reference) result = std::string(decoded);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return result;
}

}  // namespace

// Copies text up to each "&" and then replaces the reference. An error carries an offset counted
// from the start of raw, not of the whole document. In lax mode nothing fails: what cannot be
// decoded is kept as written.
std::expected<std::string, XmlError> decode_xml_text(std::string_view raw, bool strict) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t amp = raw.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(i));
      break;
    }
    out.append(raw.substr(i, amp - i));
    std::size_t semi = raw.find(';', amp + 1);
    std::string_view name;
    // A reference needs a semicolon at most 40 bytes after the "&" and only name characters or "#"
    // between them. In "Q & A;" the space rules it out, so lax mode emits the "&" alone and goes
    // on right behind it.
    bool shaped = semi != std::string_view::npos && semi > amp + 1 && semi - amp <= 40;
    if (shaped) {
      name = raw.substr(amp + 1, semi - amp - 1);
      for (char c : name) {
        if (!is_name_char(c) && c != '#') shaped = false;
      }
    }
    auto bad = [&](std::string message) -> std::expected<std::string, XmlError> {
      return std::unexpected(XmlError{amp, std::move(message)});
    };
    if (!shaped) {
      if (strict) return bad("unterminated entity reference");
      out.push_back('&');  // a bare ampersand is text in HTML
      i = amp + 1;
      continue;
    }
    std::optional<std::string> value;
    if (name == "amp") value = "&";
    else if (name == "lt") value = "<";
    else if (name == "gt") value = ">";
    else if (name == "quot") value = "\"";
    else if (name == "apos") value = "'";
    else if (name[0] == '#') {
      std::string_view digits = name.substr(1);
      int base = 10;
      if (!digits.empty() && (digits[0] == 'x' || digits[0] == 'X')) {
        base = 16;
        digits.remove_prefix(1);
      }
      std::uint32_t cp = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, base);
      // The number must use up all the digits and be a code point that UTF-8 can encode, so zero,
      // surrogates and values above 0x10FFFF are refused. "&#x41;" is read in base 16 as 65 and
      // gives "A"; a refused number leaves value unset, and lax mode copies the reference
      // unchanged.
      if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && cp != 0 &&
          cp < 0x110000 && (cp < 0xD800 || cp > 0xDFFF)) {
        value.emplace();
        append_utf8(*value, cp);
      } else if (strict) {
        return bad(std::string("invalid character reference &") + std::string(name) + ";");
      }
    } else if (!strict) {
      value = html_named_entity(raw.substr(amp, semi - amp + 1));
    } else {
      return bad(std::string("unknown entity &") + std::string(name) + ";");
    }
    if (value) {
      out.append(*value);
    } else {
      out.append(raw.substr(amp, semi - amp + 1));  // unknown in lax mode: kept as written
    }
    i = semi + 1;
  }
  return out;
}

std::string_view xml_local_name(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The key is compared exactly, with any prefix and in its letter case; of duplicate attributes the
// first is returned.
std::optional<std::string> xml_attribute(const XmlEvent& element, std::string_view key) {
  for (const XmlAttribute& a : element.attributes) {
    if (a.key == key) return util_io::utf8_lossy(a.value);
  }
  return std::nullopt;
}

std::expected<void, XmlError> XmlReader::read_text(std::string& out) {
  std::size_t start = pos_;
  while (pos_ < input_.size()) {
    if (input_[pos_] == '<') {
      if (options_.strict) break;
      // In lax mode a "<" that opens no markup is text.
      char n = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
      if (is_name_start(n) || n == '/' || n == '!' || n == '?') break;
    }
    ++pos_;
  }
  auto decoded = decode_xml_text(input_.substr(start, pos_ - start), options_.strict);
  if (!decoded) {
    // The decoder counts from the start of this run: a bad reference 5 bytes into a run that
    // begins at 100 is reported at 105.
    decoded.error().offset += start;
    return std::unexpected(decoded.error());
  }
  out = std::move(*decoded);
  return {};
}

// Reads one markup construct at "<"; false when it gives no event (comment and the like).
std::expected<bool, XmlError> XmlReader::read_markup(XmlEvent& event) {
  std::string_view rest = input_.substr(pos_);
  auto skip_to = [&](std::string_view terminator, const char* what) -> std::expected<bool, XmlError> {
    std::size_t end = input_.find(terminator, pos_);
    if (end == std::string_view::npos) return std::unexpected(error(std::string("unclosed ") + what));
    pos_ = end + terminator.size();
    return false;
  };
  // Comments and CDATA sections also begin with "<!", so they are tested before declarations;
  // otherwise the first ">" inside a comment could end it.
  if (rest.starts_with("<!--")) return skip_to("-->", "comment");
  if (rest.starts_with("<![CDATA[")) return skip_to("]]>", "CDATA section");
  if (rest.starts_with("<?")) return skip_to("?>", "processing instruction");
  if (rest.starts_with("<!")) {
    // A declaration or document type, with an internal subset in brackets.
    int brackets = 0;
    // A ">" inside brackets does not close the declaration. In "<!DOCTYPE a [<!ELEMENT b ANY>]>"
    // the first ">" is met at depth 1 and passed over, the last one at depth 0 ends it.
    for (std::size_t i = pos_ + 2; i < input_.size(); ++i) {
      char c = input_[i];
      if (c == '[') ++brackets;
      else if (c == ']') --brackets;
      else if (c == '>' && brackets <= 0) {
        pos_ = i + 1;
        return false;
      }
    }
    return std::unexpected(error("unclosed declaration"));
  }
  bool closing = rest.starts_with("</");
  std::size_t i = pos_ + (closing ? 2 : 1);
  std::size_t name_start = i;
  if (i >= input_.size() || !is_name_start(input_[i])) return std::unexpected(error("invalid tag name"));
  while (i < input_.size() && is_name_char(input_[i])) ++i;
  std::string_view name = input_.substr(name_start, i - name_start);
  if (closing) {
    while (i < input_.size() && is_space(input_[i])) ++i;
    if (i >= input_.size() || input_[i] != '>') return std::unexpected(error("unclosed end tag"));
    // Only strict mode matches end tags with open elements. In lax mode each end tag is reported
    // as it comes, so the caller must cope with strays.
    if (options_.strict) {
      if (open_.empty()) {
        return std::unexpected(error("unexpected end tag </" + std::string(name) + ">"));
      }
      if (open_.back() != name) {
        return std::unexpected(error("mismatched end tag: expected </" + std::string(open_.back()) +
                                     ">, found </" + std::string(name) + ">"));
      }
      open_.pop_back();
    }
    pos_ = i + 1;
    event.kind = XmlEventKind::end;
    event.name = name;
    return true;
  }
  event.attributes.clear();
  while (true) {
    while (i < input_.size() && is_space(input_[i])) ++i;
    if (i >= input_.size()) return std::unexpected(error("unclosed start tag"));
    char c = input_[i];
    if (c == '>') {
      pos_ = i + 1;
      event.kind = XmlEventKind::start;
      event.name = name;
      if (options_.strict) open_.push_back(name);
      else if (iequals_ascii(name, "script") || iequals_ascii(name, "style")) raw_element_ = name;
      return true;
    }
    if (c == '/') {
      if (i + 1 < input_.size() && input_[i + 1] == '>') {
        pos_ = i + 2;
        // A self-closing tag gives one event of its own kind and no end event, and it is not
        // pushed on the open stack.
        event.kind = XmlEventKind::empty;
        event.name = name;
        return true;
      }
      if (options_.strict) return std::unexpected(error("unexpected '/' in tag"));
      ++i;
      continue;
    }
    std::size_t key_start = i;
    while (i < input_.size() && !is_space(input_[i]) && input_[i] != '=' && input_[i] != '>' &&
           input_[i] != '/' ) ++i;
    std::string_view key = input_.substr(key_start, i - key_start);
    // Whitespace, ">" and "/" are dealt with above, so an empty key here means a stray "=".
    if (key.empty()) return std::unexpected(error("invalid attribute"));
    while (i < input_.size() && is_space(input_[i])) ++i;
    if (i >= input_.size() || input_[i] != '=') {
      if (options_.strict) return std::unexpected(error("attribute without value: " + std::string(key)));
      event.attributes.push_back({key, {}});
      continue;
    }
    ++i;
    while (i < input_.size() && is_space(input_[i])) ++i;
    if (i >= input_.size()) return std::unexpected(error("unclosed start tag"));
    std::string_view value;
    if (input_[i] == '"' || input_[i] == '\'') {
      char quote = input_[i];
      // The search goes straight to the matching quote, so a ">" or "/" within the value does not
      // end the tag.
      std::size_t end = input_.find(quote, i + 1);
      if (end == std::string_view::npos) return std::unexpected(error("unclosed attribute value"));
      value = input_.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      if (options_.strict) return std::unexpected(error("unquoted attribute value"));
      std::size_t vstart = i;
      while (i < input_.size() && !is_space(input_[i]) && input_[i] != '>') ++i;
      // An unquoted value runs to whitespace or ">", and a slash belongs to it: href=x/y gives
      // "x/y".
      value = input_.substr(vstart, i - vstart);
    }
    event.attributes.push_back({key, value});
  }
}

std::expected<XmlEvent, XmlError> XmlReader::next() {
  XmlEvent event;
  if (!raw_element_.empty()) {
    // Code may hold "<", "&" and whole tags in its strings: only its own end tag ends it.
    std::size_t end = pos_;
    // The name must match in full, in any letter case, and not run on: for "script", "</SCRIPT>"
    // ends the content but "</scripts>" does not.
    auto ends_here = [&](std::size_t at) {
      std::size_t after = at + 2 + raw_element_.size();
      return iequals_ascii(input_.substr(at + 2, raw_element_.size()), raw_element_) &&
             (after >= input_.size() || !is_name_char(input_[after]));
    };
    while ((end = input_.find("</", end)) != std::string_view::npos && !ends_here(end)) end += 2;
    if (end == std::string_view::npos) end = input_.size();
    // Cleared before returning, so the next call reads the end tag as ordinary markup. An element
    // with no content skips the text event and goes on to that tag at once.
    raw_element_ = {};
    if (end > pos_) {
      event.kind = XmlEventKind::text;
      event.text = std::string(input_.substr(pos_, end - pos_));
      pos_ = end;
      return event;
    }
  }
  while (pos_ < input_.size()) {
    bool markup = input_[pos_] == '<';
    if (markup && !options_.strict) {
      char n = pos_ + 1 < input_.size() ? input_[pos_ + 1] : '\0';
      // This must stay the same test as in read_text. If that function saw markup where this one
      // sees text, it would stop without advancing, and each call would return another empty text
      // event.
      markup = is_name_start(n) || n == '/' || n == '!' || n == '?';
    }
    if (!markup) {
      event.kind = XmlEventKind::text;
      if (auto r = read_text(event.text); !r) return std::unexpected(r.error());
      return event;
    }
    auto r = read_markup(event);
    if (!r) return std::unexpected(r.error());
    if (*r) return event;
  }
  event.kind = XmlEventKind::eof;
  return event;
}

}  // namespace velmora::import_service
