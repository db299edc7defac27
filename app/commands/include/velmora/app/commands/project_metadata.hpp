// The arguments of set_project_meta and how they are read: one record of the project's metadata
// (labels, statuses, font, word target and deadline, writing mode, typography, language,
// identity, compile options), decoded strictly with the defaults the interface relies on, and
// the write of those values into project.json and settings.json. Plain values and stateless
// functions; the write runs under the binder lock its caller holds.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_meta.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::app {

struct SetProjectMetaArgs {
  std::vector<project_manager::Label> labels;
  std::vector<project_manager::ProjectStatus> statuses;
  std::optional<project_manager::ProjectFont> font;
  std::optional<std::uint32_t> word_target;
  std::optional<std::string> word_deadline;
  // A missing object is all off with a content width of 0; a given object defaults the width to
  // 680.
  project_manager::WritingMode writing_mode{false, false, project_manager::FocusUnit::off, false, 0};
  project_manager::TypographySettings typography{"", 1.0f};
  std::string default_language = "en";
  command_api::ProjectIdentity identity;
  project_manager::CompileOptions compile_options;
};

// "missing field `labels`", "duplicate field `x`", "unknown variant `v`, expected one of …",
// "invalid type: null, expected …" as the JSON reader words them.
util_io::json::Result<SetProjectMetaArgs> decode_set_project_meta_args(const util_io::json::Value& value);

// Reads both model files first and refuses (kind io, the reader's text) when either exists but
// cannot be read, so an unreadable file is never replaced by a default record; then writes
// project.json, then settings.json. A missing project.json or settings.json starts from the
// defaults. The caller holds the binder lock.
std::expected<void, command_api::CommandError> write_project_meta(const std::filesystem::path& root,
                                                                  const SetProjectMetaArgs& args);

}  // namespace velmora::app
