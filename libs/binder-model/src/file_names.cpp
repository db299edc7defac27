/*
 * Turns titles into file names and decides which names and paths count as binder content. The
 * sanitiser can return an empty or excluded name without reporting it, so its result goes through
 * is_storable_file_name before use. The path check splits on '/' and applies the single-name check
 * to each part.
 */
#include "velmora/binder-model/file_names.hpp"

#include <array>
#include <optional>

#include "velmora/util-io/utf8.hpp"

namespace velmora::binder_model {

namespace {

bool is_forbidden_in_file_name(char c) {
  switch (c) {
    case '\0': case '"': case '*': case '/': case ':':
    case '<': case '>': case '?': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

// Decodes forward once, remembering where the first character that is not white space starts and
// where the latest one ends. White space between those two points is kept, and text made only of
// white space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
  std::optional<std::size_t> first;
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const util_io::Utf8Unit unit = util_io::decode_utf8(text, pos);
    // Bytes that are not UTF-8 are not white space: they stay, as any other character does.
    if (!unit.valid || !util_io::is_white_space(unit.code_point)) {
      if (!first) first = pos;
      end = pos + unit.length;
    }
    pos += unit.length;
  }
  if (!first) return {};
  return text.substr(*first, end - *first);
}

}  // namespace

// Trimming comes first because outer spaces would otherwise shield the dots: " .a:b. " becomes
// ".a:b.", then ".a-b.", then "a-b". A name made only of dots ends up empty.
std::string sanitize_file_name(std::string_view text) {
  std::string name(trim_white_space(text));
  // The ten characters are ASCII, so a byte-wise pass never touches a multi-byte sequence.
  for (char& c : name) {
    if (is_forbidden_in_file_name(c)) c = '-';
  }
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return {};
  const std::size_t last = name.find_last_not_of('.');
  return name.substr(first, last - first + 1);
}

bool is_image_extension(std::string_view extension) {
  static constexpr std::array<std::string_view, 5> extensions = {"png", "jpg", "gif", "webp",
                                                                  "jpeg"};
  for (std::string_view candidate : extensions) {
    if (extension == candidate) return true;
  }
  return false;
}

bool is_excluded_name(std::string_view name) {
  return name.starts_with('.') || name == trash_folder_name || name == conflicts_folder_name;
}

bool is_excluded_path(std::string_view rel_path) {
  std::size_t pos = 0;
  // The bound includes the size itself, so a trailing '/' yields one last empty component, which
  // is passed over; substr accepts that position. "a/.x/b" stops with true at ".x".
  while (pos <= rel_path.size()) {
    std::size_t slash = rel_path.find('/', pos);
    if (slash == std::string_view::npos) slash = rel_path.size();
    const std::string_view component = rel_path.substr(pos, slash - pos);
    if (!component.empty() && is_excluded_name(component)) return true;
    pos = slash + 1;
  }
  return false;
}

bool is_storable_file_name(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos && !is_excluded_name(name);
}

}  // namespace velmora::binder_model
