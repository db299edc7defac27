// The one list of every feature's command bodies. Hosts pass register_all_commands to build_app.
#pragma once

#include "velmora/app/command_registry.hpp"

namespace velmora::app {

void register_all_commands(CommandRegistry& registry);

}  // namespace velmora::app
