/*
 * Resolves an HTTP Range header against a resource of known size into one inclusive byte range,
 * and formats the matching Content-Range value. A header that is absent, malformed or lists
 * several ranges yields the default answer, while a well-formed range that selects no byte is
 * reported as unsatisfiable.
 */
#include "velmora/shell/http_range.hpp"

#include <charconv>

namespace velmora::shell {

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: the first refuses overflow and non-digits, the second refuses trailing
  // text as in "12x".
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

RangeAnswer parse_range(std::optional<std::string_view> header, std::uint64_t size) {
  if (!header) return {};
  std::string_view range = trim(*header);
  constexpr std::string_view unit = "bytes=";
  if (!range.starts_with(unit)) return {};  // an unknown unit is ignored, as HTTP allows
  range.remove_prefix(unit.size());
  if (range.find(',') != std::string_view::npos) return {};
  range = trim(range);
  auto dash = range.find('-');
  if (dash == std::string_view::npos) return {};
  auto first_text = trim(range.substr(0, dash));
  auto last_text = trim(range.substr(dash + 1));
  if (first_text.empty()) {
    auto suffix = number(last_text);
    if (!suffix) return {};
    if (*suffix == 0 || size == 0) return {RangeKind::unsatisfiable, {}};
    // With size 1000, "bytes=-200" gives 800 to 999, and "bytes=-5000" is cut to the whole
    // resource.
    std::uint64_t n = *suffix < size ? *suffix : size;
    return {RangeKind::partial, {size - n, size - 1}};
  }
  auto first = number(first_text);
  if (!first) return {};
  std::optional<std::uint64_t> last;
  if (!last_text.empty()) {
    last = number(last_text);
    if (!last || *last < *first) return {};
  }
  if (*first >= size) return {RangeKind::unsatisfiable, {}};
  // size is above zero here, since first is below it, so size - 1 cannot wrap. With size 1000,
  // "900-2000" becomes 900 to 999.
  std::uint64_t end = (!last || *last >= size) ? size - 1 : *last;
  return {RangeKind::partial, {*first, end}};
}

std::string content_range(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size);
}

}  // namespace velmora::shell
