/*
 * Decides from a path's text alone whether a file looks like a conflict copy left by a sync tool;
 * the disk is never touched. is_conflict_copy_name tries fixed phrases on the whole path first,
 * then patterns on the file name without its extension. Suffixes placed after the extension need
 * the full file name, which is_suffixed_markdown_conflict_copy handles.
 */
#include "velmora/command-api/conflict_copy.hpp"

#include <cstddef>

namespace velmora::command_api {
namespace {

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view file_name_of(std::string_view rel_path) {
  const std::size_t slash = rel_path.rfind('/');
  return slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
}

// As std::filesystem::path::stem: a leading dot starts a hidden name, not an extension.
std::string_view stem_of(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return file_name;
  return file_name.substr(0, dot);
}

// Length of rclone bisync's conflict suffix at the end of `text` ("..path1", "..path2",
// ".conflict<digits>"), or 0. Something must stand before the suffix.
std::size_t bisync_suffix_length(std::string_view text) {
  for (std::string_view suffix : {std::string_view("..path1"), std::string_view("..path2")}) {
    if (text.size() > suffix.size() && text.ends_with(suffix)) return suffix.size();
  }
  std::size_t digits = 0;
  while (digits < text.size() && is_ascii_digit(text[text.size() - 1 - digits])) ++digits;
  if (digits == 0) return 0;
  constexpr std::string_view marker = ".conflict";
  const std::string_view head = text.substr(0, text.size() - digits);
  // For "Scene.conflict12" there are 2 digits and a marker of 9, so the answer is 11.
  // ".conflict12" alone gives 0, as nothing stands before the marker.
  if (head.size() > marker.size() && head.ends_with(marker)) return marker.size() + digits;
  return 0;
}

// "Scene-AB12CD": the tail after the stem's last '-' looks like a device or random tag.
bool has_tagged_tail(std::string_view stem) {
  const std::size_t dash = stem.rfind('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view tail = stem.substr(dash + 1);
  // A tag has at least 6 characters, all ASCII letters or digits, with at least one capital and
  // one digit. "AB12CD" passes; "chapter1" fails for want of a capital.
  if (tail.size() < 6) return false;
  bool upper = false;
  bool digit = false;
  for (char c : tail) {
    if (is_ascii_upper(c)) {
      upper = true;
    } else if (is_ascii_digit(c)) {
      digit = true;
    } else if (!is_ascii_lower(c)) {
      return false;
    }
  }
  return upper && digit;
}

}  // namespace

bool is_suffixed_markdown_conflict_copy(std::string_view rel_path) {
  const std::string_view name = file_name_of(rel_path);
  const std::size_t suffix = bisync_suffix_length(name);
  if (suffix == 0) return false;
  const std::string_view original = name.substr(0, name.size() - suffix);
  // "Scene.md..path1" leaves "Scene.md" and matches. A bare ".md" is 3 long and does not.
  return original.size() > 3 && original.ends_with(".md");
}

bool is_conflict_copy_name(std::string_view rel_path) {
  // These three phrases are sought in the whole path, so a folder name containing one marks the
  // files under it too.
  if (rel_path.find("conflicted copy") != std::string_view::npos) return true;
  if (rel_path.find("conflict copy") != std::string_view::npos) return true;
  if (rel_path.find(".sync-conflict-") != std::string_view::npos) return true;
  const std::string_view stem = stem_of(file_name_of(rel_path));
  if (stem.find("-DESKTOP-") != std::string_view::npos) return true;
  if (has_tagged_tail(stem)) return true;
  // "Scene..path1.md" is caught by its stem. "Scene.md.conflict1" has the stem "Scene.md", which
  // shows no suffix, so the second test looks at the full name.
  return bisync_suffix_length(stem) != 0 || is_suffixed_markdown_conflict_copy(rel_path);
}

}  // namespace velmora::command_api
