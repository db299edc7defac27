// build_app: assembles the application — the window shell's four plugins, the 28 managed
// states in their fixed order with their initial values and the engines' compiled defaults,
// the command bodies, and the dispatcher. Reads no setting, resolves no folder, starts no task.
// Called once per process, on the main thread, before anything else runs.
#pragma once

#include <functional>

#include "velmora/app/app.hpp"

namespace velmora::app {

using RegisterCommands = std::function<void(CommandRegistry&)>;

AppHandle build_app(AppOptions options, const RegisterCommands& register_commands = {});

// Whether the ambient-sound bundle with `digest` is installed in `folder`: its ".version.json"
// records that digest.
bool is_bundle_installed(const std::filesystem::path& folder, std::string_view digest);

}  // namespace velmora::app
