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

}  // namespace velmora::command_api
