// The project layout (project.json): the binder tree of nodes, labels, statuses, font, word
// target, editor preferences, compile options and the layout's revision vector; its exact JSON
// text and strict reading. Plain records and stateless functions: nothing is cached, every load
// reads the file and every save rewrites it whole; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/project-model/layout_error.hpp"
#include "velmora/project-model/node_kind.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/revision_vector.hpp"

namespace velmora::project_model {

using util_io::RevisionVector;

struct ProjectNode {
  std::string ulid;
  NodeKind kind = NodeKind::document;
  std::string path;  // relative to the project folder
  std::vector<ProjectNode> children;
  std::optional<std::string> section_type;
  bool operator==(const ProjectNode&) const = default;
};

struct Label {
  std::string id;
  std::string name;
  std::string color;
  bool operator==(const Label&) const = default;
};

struct ProjectStatus {
  std::string id;
  std::string name;
  bool operator==(const ProjectStatus&) const = default;
};

enum class FontSource { bundled, system, stack };
std::string_view to_string(FontSource source);

struct ProjectFont {
  std::string family;
  FontSource source = FontSource::bundled;
  bool operator==(const ProjectFont&) const = default;
};

struct TypographySettings {
  std::string preset_id = "block";
  float font_scale = 1.0f;
  bool operator==(const TypographySettings&) const = default;
};

enum class FocusUnit { off, sentence, paragraph };
std::string_view to_string(FocusUnit unit);

struct WritingMode {
  bool distraction_free = false;
  bool focus = false;
  FocusUnit focus_unit = FocusUnit::off;
  bool typewriter = false;
  std::uint32_t df_content_width = 680;
  bool operator==(const WritingMode&) const = default;
};

// Stored only; compile and the project-metadata command give these meaning.
struct CompileOptions {
  std::string format_id;
  std::string output_kind;
  std::vector<std::string> excluded_statuses;
  std::string last_output_path;
  std::optional<util_io::json::Value> overrides;  // never a JSON null; kept normalized
  std::vector<std::string> excluded_ulids;
  bool operator==(const CompileOptions&) const = default;
};

// A value-initialised layout has no labels or statuses; default_layout() gives a new project's.
struct ProjectLayout {
  std::uint32_t version = 1;
  std::vector<ProjectNode> nodes;
  std::vector<Label> labels;
  std::vector<ProjectStatus> statuses;
  std::optional<ProjectFont> font;
  std::optional<std::uint32_t> word_target;
  std::optional<std::string> word_deadline;
  WritingMode writing_mode;
  TypographySettings typography;
  CompileOptions compile_options;
  RevisionVector rev;
  bool operator==(const ProjectLayout&) const = default;
};

std::vector<Label> default_labels();
std::vector<ProjectStatus> default_statuses();

// version 1, no nodes, the six default labels, the four default statuses, everything else empty.
ProjectLayout default_layout();

// "<root>/project.json" missing (or its metadata unreadable): the default layout, nothing written.
std::expected<ProjectLayout, LayoutError> load_layout(const std::filesystem::path& root);
std::expected<void, LayoutError> save_layout(const std::filesystem::path& root,
                                             const ProjectLayout& layout);

// The bytes of a project.json text → the layout, by the strict reading rules.
util_io::json::Result<ProjectLayout> parse_project_layout(std::string_view bytes);
// The deepest binder the reader accepts: each level costs it two levels of nesting.
inline constexpr std::size_t max_node_depth = 63;

// Appends exactly the bytes save_layout writes. Refuses a binder deeper than max_node_depth.
util_io::json::Status write_project_layout_json(const ProjectLayout& layout, std::string& out);

bool is_default_compile_options(const CompileOptions& options);

// Appends the node's ulid, then its subtree's, in pre-order (nothing deduplicated).
void push_string(const ProjectNode& node, std::vector<std::string>& out);

}  // namespace velmora::project_model
