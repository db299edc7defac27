#include "velmora/util-io/text_stats.hpp"

#include "velmora/util-io/utf8.hpp"

namespace velmora::util_io {

namespace {

// Byte length of the Unicode White_Space character starting at `i`, or 0. An ill-formed
// sequence is not white space, and a continuation byte never starts a character.
std::size_t white_space_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b == ' ' || (b >= 0x09 && b <= 0x0D)) ? 1 : 0;
  const Utf8Unit unit = decode_utf8(s, i);
  return unit.valid && is_white_space(unit.code_point) ? unit.length : 0;
}

// Length of the White_Space character ending just before `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
    if (white_space_at(s, end - len) == len) return len;
  }
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t w = white_space_at(s, begin);
    if (w == 0) break;
    begin += w;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t w = white_space_before(s, end);
    if (w == 0) break;
    end -= w;
  }
  return s.substr(begin, end - begin);
}

// No YAML is parsed: any LF followed by "---" closes the front matter, and what follows those
// four bytes (normally the closing line's LF) stays.
std::string_view skip_front_matter(std::string_view text) {
  text = without_byte_order_mark(text);
  if (text.size() >= 3 && text.starts_with("---")) {
    const auto close = text.find("\n---");
    if (close != std::string_view::npos) return text.substr(close + 4);
  }
  return text;
}

bool all_of_char(std::string_view s, char c) { return s.find_first_not_of(c) == std::string_view::npos; }

bool is_thematic_break(std::string_view t) {
  std::string compact;
  compact.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const std::size_t w = white_space_at(t, i);
    if (w > 0) {
      i += w;
    } else {
      compact.push_back(t[i]);
      ++i;
    }
  }
  if (compact.size() < 3) return false;
  return all_of_char(compact, '-') || all_of_char(compact, '*') || all_of_char(compact, '_');
}

// Copies a bracketed text raw and drops a "( … )" destination right after it. `i` points just
// past the "["; answers the position after what was consumed.
std::size_t copy_bracketed(std::string_view t, std::size_t i, std::string& line) {
  const auto close = t.find(']', i);
  if (close == std::string_view::npos) {
    line.append(t.substr(i));
    return t.size();
  }
  line.append(t.substr(i, close - i));
  std::size_t next = close + 1;
  if (next < t.size() && t[next] == '(') {
    const auto paren = t.find(')', next);
    next = paren == std::string_view::npos ? t.size() : paren + 1;
  }
  return next;
}

std::size_t run_length(std::string_view t, std::size_t i, char c) {
  std::size_t n = 0;
  while (i + n < t.size() && t[i + n] == c) ++n;
  return n;
}

void strip_inline(std::string_view t, std::string& line) {
  std::size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '!' && i + 1 < t.size() && t[i + 1] == '[') {
      i = copy_bracketed(t, i + 2, line);
    } else if (c == '[') {
      i = copy_bracketed(t, i + 1, line);
    } else if (c == '*' || c == '_') {
      while (i < t.size() && (t[i] == '*' || t[i] == '_')) ++i;
    } else if (c == '`') {
      const std::size_t n = run_length(t, i, '`');
      std::size_t j = i + n;
      std::size_t end = t.size();
      while (j < t.size()) {
        if (t[j] == '`') {
          const std::size_t m = run_length(t, j, '`');
          if (m == n) {
            end = j + m;
            break;
          }
          j += m;
        } else {
          ++j;
        }
      }
      i = end;
    } else {
      line.push_back(c);
      ++i;
    }
  }
}

}  // namespace

std::size_t count_words(std::string_view text) {
  const std::string_view body = skip_front_matter(text);
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t w = white_space_at(body, i);
    if (w > 0) {
      in_word = false;
      i += w;
    } else {
      if (!in_word) ++words;
      in_word = true;
      ++i;
    }
  }
  return words;
}

std::string strip_markdown(std::string_view markdown) { return strip_markdown_body(skip_front_matter(markdown)); }

std::string strip_markdown_body(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::string line;
  bool inside_fence = false;
  std::size_t pos = 0;
  // Lines as a text editor counts them: a final LF does not start another line.
  while (pos < body.size()) {
    const auto lf = body.find('\n', pos);
    std::string_view raw =
        lf == std::string_view::npos ? body.substr(pos) : body.substr(pos, lf - pos);
    pos = lf == std::string_view::npos ? body.size() : lf + 1;
    if (lf != std::string_view::npos && raw.ends_with('\r')) raw.remove_suffix(1);

    std::string_view t = trim(raw);
    if (t.size() >= 3 && (t.starts_with("```") || t.starts_with("~~~"))) {
      inside_fence = !inside_fence;
      out.push_back('\n');
      continue;
    }
    if (inside_fence) {
      out.push_back('\n');
      continue;
    }
    if (t.starts_with('#')) {
      t.remove_prefix(t.find_first_not_of('#') == std::string_view::npos ? t.size()
                                                                          : t.find_first_not_of('#'));
      t = trim(t);
    }
    if (t.empty() || all_of_char(t, '=') || all_of_char(t, '-') || is_thematic_break(t)) {
      out.push_back('\n');
      continue;
    }
    line.clear();
    strip_inline(t, line);
    out.append(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace velmora::util_io
