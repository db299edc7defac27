// The open project's metadata as the project settings screens and the agents see it
// (read_project_meta over project.json and settings.json), and the tags of a document's front
// matter. read_project_meta holds the binder lock while it reads the two files; tags_from_meta
// is a pure function. Both are thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/document-io/yaml_value.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"

namespace velmora::command_api {

struct ProjectIdentity {
  std::string name, author, subtitle, author_full_name, author_sort, publisher, description, copyright;
  std::vector<std::string> keywords;
  std::string created;
};

struct ProjectMeta {
  std::vector<project_model::Label> labels;
  std::vector<project_model::ProjectStatus> statuses;
  std::optional<project_model::ProjectFont> font;
  std::optional<std::uint32_t> word_target;
  std::optional<std::string> word_deadline;
  project_model::WritingMode writing_mode;
  project_model::TypographySettings typography;
  std::string default_language;
  ProjectIdentity identity;
  project_model::CompileOptions compile_options;
};

// Lock error, "No project open", or io with the model file's load error text.
std::expected<ProjectMeta, CommandError> read_project_meta(BinderState& binder);

// The non-empty texts of the extra key "tags" (a text or a sequence; tags around items are
// looked through); anything else gives no tags.
std::vector<std::string> tags_from_meta(const std::map<std::string, document_io::YamlValue>& extra);

}  // namespace velmora::command_api
