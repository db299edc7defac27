// The counted manuscript of a project: the text items that export would assemble, shared by
// the project statistics and the home screen's quick figures. Reads files; thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "velmora/command-api/statistics.hpp"

namespace velmora::command_api {

std::expected<std::vector<std::string>, CommandError> manuscript_texts(const std::filesystem::path& root,
                                                                      const StatsScope& scope);

// A text item reduced to plain prose. The item is a body, never a whole file: a "---" it opens
// with is a scene break, which must not be skipped as front matter up to the next "---" line.
std::string strip_text_item(std::string_view markdown);

}  // namespace velmora::command_api
