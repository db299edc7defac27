// project.json on disk, the default layout and helpers over the records.

#include "model_file.hpp"
#include "model_paths.hpp"
#include "velmora/project-model/layout.hpp"

namespace velmora::project_model {

// Also the fallback of parse_project_layout when a file has no "labels" key, so a change here
// alters how such files read.
std::vector<Label> default_labels() {
  return {
      {"red", "Red", "#e74c3c"},       {"orange", "Orange", "#e67e22"}, {"yellow", "Yellow", "#f1c40f"},
      {"green", "Green", "#2ecc71"},   {"blue", "Blue", "#3498db"},     {"purple", "Purple", "#9b59b6"},
  };
}

std::vector<ProjectStatus> default_statuses() {
  return {{"outline", "Outline"}, {"draft", "Draft"}, {"revised", "Revised"}, {"done", "Done"}};
}

ProjectLayout default_layout() {
  ProjectLayout layout;
  layout.version = 1;
  layout.labels = default_labels();
  layout.statuses = default_statuses();
  return layout;
}

std::expected<ProjectLayout, LayoutError> load_layout(const std::filesystem::path& root) {
  const auto path = detail::layout_file_path(root);
  // A path that cannot be stat'ed yields the default layout; a file that is there but fails to
  // read or parse is an error, so it is not mistaken for a new project.
  if (!detail::metadata_readable(path)) return default_layout();
  auto bytes = detail::read_model_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return detail::parse_model_file(path, *bytes, parse_project_layout);
}

std::expected<void, LayoutError> save_layout(const std::filesystem::path& root,
                                             const ProjectLayout& layout) {
  return detail::save_model_file(detail::layout_file_path(root), [&](std::string& out) {
    return write_project_layout_json(layout, out);
  });
}

// Decides whether write_project_layout_json writes "compile_options" at all. A new option must be
// tested here too, or a layout where it alone is set would lose it on saving.
bool is_default_compile_options(const CompileOptions& options) {
  return options.format_id.empty() && options.output_kind.empty() &&
         options.last_output_path.empty() && options.excluded_statuses.empty() &&
         options.excluded_ulids.empty() && !options.overrides.has_value();
}

// Appends the ulids in pre-order, a node before its children. For A holding B and C, with D inside
// B, out gains A, B, D, C; what it already held stays.
void push_string(const ProjectNode& node, std::vector<std::string>& out) {
  out.push_back(node.ulid);
  for (const ProjectNode& child : node.children) push_string(child, out);
}

}  // namespace velmora::project_model
