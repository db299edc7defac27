/*
 * Turns the "filters" member of a JSON argument object into file dialog filters whose glob
 * patterns match an extension in either letter case. Each extension is reduced to a bare name,
 * expanded into a pattern and listed for use as a fallback name. Malformed entries are skipped
 * without an error, so the result may be empty.
 */
#include "velmora/shell/dialog_filters.hpp"

#include <string_view>

namespace velmora::shell {

namespace {

// An extension as a bare name, or empty when it is not one.
std::string plain_extension(std::string_view ext) {
  if (ext.starts_with("*.")) ext.remove_prefix(2);
  else if (ext.starts_with(".")) ext.remove_prefix(1);
  // A leftover wildcard, bracket or slash would change the meaning of the pattern built from it,
  // so "*" or "*.*" gives an empty result, which the caller drops.
  if (ext.find_first_of("*?[]\\/") != std::string_view::npos) return {};
  for (unsigned char c : ext) {
    if (c < 0x20) return {};
  }
  return std::string(ext);
}

}  // namespace

// Spells each ASCII letter as a two-case class and copies the rest, so "mp3" becomes
// "*.[mM][pP]3".
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (!lower && !upper) {
      pattern += c;
      continue;
    }
    const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
    pattern += '[';
    pattern += lower ? c : other;
    pattern += lower ? other : c;
    pattern += ']';
  }
  return pattern;
}

std::vector<FileFilter> dialog_filters(const app::Json& args) {
  std::vector<FileFilter> filters;
  auto list = args.find("filters");
  if (list == args.end() || !list->is_array()) return filters;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    auto exts = entry.find("extensions");
    if (exts == entry.end() || !exts->is_array()) continue;
    FileFilter filter;
    std::string listed;
    for (const auto& e : *exts) {
      if (!e.is_string()) continue;
      std::string ext = plain_extension(e.get<std::string>());
      if (ext.empty()) continue;
      filter.patterns.push_back(extension_pattern(ext));
      listed += (listed.empty() ? "*." : ", *.") + ext;
    }
    if (filter.patterns.empty()) continue;
    auto name = entry.find("name");
    filter.name = name != entry.end() && name->is_string() && !name->get<std::string>().empty()
                      ? name->get<std::string>()
                      : listed;
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace velmora::shell
