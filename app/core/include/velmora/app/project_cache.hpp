// The per-machine cache folder of a project: "<data>/projects/<project id>". The application
// resolves the application-data folder; the project store reads or writes the project's id
// marker and creates the folder, through the resolver installed at start-up. Without a
// resolver, or when any step fails, there is no cache folder and callers fall back to the
// project's own storage. Callable from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace velmora::app {

class App;

// (projects folder inside <data>, project root) → the created cache folder, or nothing.
using ProjectCacheResolver =
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& projects_dir,
                                                       const std::filesystem::path& root)>;

void set_project_cache_resolver(ProjectCacheResolver resolver);

// Warns "project-cache: cannot resolve app-data dir: {}" when <data> is unknown.
std::optional<std::filesystem::path> project_cache_dir(App& app, const std::filesystem::path& root);

}  // namespace velmora::app
