#include "markdown_escape.hpp"

#include <unicode/uchar.h>

#include <algorithm>

#include "velmora/util-io/utf8.hpp"

namespace velmora::import_service {

namespace {

bool is_word_char(char32_t cp) { return cp == U'_' || u_isalnum(static_cast<UChar32>(cp)); }

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string escape_markdown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  char32_t previous = 0;
  bool has_previous = false;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = util_io::next_code_point(text, pos);
    switch (cp) {
      case U'\\': case U'[': case U']': case U'`': case U'~': case U'*':
        out.push_back('\\');
        break;
      case U'<': {
        // Text that reads as a tag, comment or autolink would be taken as HTML and vanish.
        const char next = pos < text.size() ? text[pos] : ' ';
        if (next == '!' || next == '/' || next == '?' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
          out.push_back('\\');
        }
        break;
      }
      case U'_': {
        bool inside = false;
        if (has_previous && is_word_char(previous) && pos < text.size()) {
          std::size_t next_pos = pos;
          inside = is_word_char(util_io::next_code_point(text, next_pos));
        }
        if (!inside) out.push_back('\\');
        break;
      }
      default: break;
    }
    out.append(text.substr(start, pos - start));
    previous = cp;
    has_previous = true;
  }
  return out;
}

namespace {

// One line of a paragraph. A later line also must not be a run of "=", which would make the
// line before it a heading ("---" is caught by the dash).
void append_line_escaped(std::string& out, std::string_view line, bool later) {
  if (line.empty()) return;
  if (line[0] == '-' || line[0] == '>' || (line.size() > 1 && line[0] == '+' && line[1] == ' ')) {
    out += '\\';
    out.append(line);
    return;
  }
  if (later && line[0] == '=') {
    const std::size_t end = line.find_last_not_of(" \t");
    if (line.substr(0, end + 1).find_first_not_of('=') == std::string_view::npos) {
      out += '\\';
      out.append(line);
      return;
    }
  }
  std::size_t hashes = line.find_first_not_of('#');
  if (hashes == std::string_view::npos) hashes = line.size();
  if (hashes >= 1 && hashes <= 6) {
    std::size_t pos = hashes;
    if (hashes == line.size() || util_io::is_white_space(util_io::next_code_point(line, pos))) out += '\\';
    out.append(line);
    return;
  }
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && (line.substr(digits, 2) == ". " || line.substr(digits, 2) == ") ")) {
    out.append(line.substr(0, digits));
    out += '\\';
    out.append(line.substr(digits));
    return;
  }
  out.append(line);
}

}  // namespace

// Each line of the text: a line break inside a paragraph starts a line that Markdown reads
// for marks as well.
std::string escape_markdown_line_start(std::string text) {
  std::string out;
  out.reserve(text.size() + 4);
  std::string_view rest(text);
  bool later = false;
  while (true) {
    const std::size_t nl = rest.find('\n');
    append_line_escaped(out, rest.substr(0, nl), later);
    if (nl == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(nl + 1);
    later = true;
  }
  return out;
}

// A document's indentation (a tab before each paragraph, pretty-printed HTML) means nothing to
// Markdown but would open a code block there: a paragraph that holds more than white space
// loses its leading white space (up to three spaces, which Markdown passes over, stay), the
// trailing white space from its last line break on, and the spaces and tabs that start each
// later line. The result is the kept leading spaces and the text after them.
std::pair<std::string, std::string> tidy_markdown_paragraph(std::string text) {
  if (std::all_of(text.begin(), text.end(), is_blank_char)) return {std::string(), std::move(text)};
  std::size_t start = 0;
  while (is_blank_char(text[start])) ++start;
  std::string indent;
  if (start <= 3 && text.find_first_not_of(' ') == start) indent = text.substr(0, start);
  std::size_t end = text.size();
  while (end > start && is_blank_char(text[end - 1])) --end;
  if (text.find('\n', end) == std::string::npos) end = text.size();
  std::string out;
  out.reserve(end - start);
  bool line_start = false;
  for (std::size_t i = start; i < end; ++i) {
    const char c = text[i];
    if (line_start && (c == ' ' || c == '\t')) {
      std::size_t j = i;
      while (j < end && (text[j] == ' ' || text[j] == '\t')) ++j;
      if (j < end && text[j] != '\n' && text[j] != '\r') {
        i = j - 1;
        continue;
      }
    }
    out.push_back(c);
    line_start = c == '\n';
  }
  return {std::move(indent), std::move(out)};
}

}  // namespace velmora::import_service
