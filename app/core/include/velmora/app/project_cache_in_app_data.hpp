// The per-machine cache folder of a project: "<data>/projects/<project id>", created on demand.
// The project store reads or writes the project's id marker and makes the folder; any failure
// (logged there) means no cache folder, and callers fall back to the project's own storage.
// Keeps nothing between calls; callable from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace velmora::app {

class App;

std::optional<std::filesystem::path> project_cache_in_app_data(App& app, const std::filesystem::path& root);

}  // namespace velmora::app
