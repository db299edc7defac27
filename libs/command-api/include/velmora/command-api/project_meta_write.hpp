// Writing the project's metadata (set_project_meta) into the model files of the open project:
// the labels, statuses, font, targets, writing mode, typography and compile options into
// project.json, the language and identity into settings.json. Runs under the binder lock it
// takes; thread-safe.
#pragma once

#include <expected>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_meta.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api {

// Lock error, "No project open", or io with the model file's load or save error text. Both
// files are read before either is written, and one that exists but cannot be read is refused,
// so it is never replaced by a default record; a missing settings.json starts from the new
// project's defaults. project.json is written first. An empty identity name keeps the stored
// one; every other field replaces what is stored.
std::expected<void, CommandError> write_project_meta(BinderState& binder, const ProjectMeta& meta);

}  // namespace velmora::command_api
