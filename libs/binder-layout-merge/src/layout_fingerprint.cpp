#include "velmora/binder-layout-merge/layout_fingerprint.hpp"

namespace velmora::binder_layout_merge {

namespace {

// The file writer's indented text without its indentation: every byte outside a string that
// is white space goes. Strings never hold raw white space other than spaces (the writer
// escapes control characters), so spaces inside strings are the only ones kept.
std::string compact(std::string_view indented) {
  std::string out;
  out.reserve(indented.size());
  bool in_string = false;
  bool escaped = false;
  for (char c : indented) {
    if (in_string) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') continue;
    if (c == '"') in_string = true;
    out += c;
  }
  return out;
}

}  // namespace

std::string layout_fingerprint(const project_model::ProjectLayout& layout) {
  project_model::ProjectLayout copy = layout;
  copy.rev.clear();
  std::string text;
  if (!project_model::write_project_layout_json(copy, text)) return {};
  return compact(text);
}

}  // namespace velmora::binder_layout_merge
