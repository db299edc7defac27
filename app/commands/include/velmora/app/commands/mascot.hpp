// The mascot: the assistant's small always-on-top companion window and the nine actions its
// chat may propose. The window shell draws the window (MascotControl); its placement, the
// saved place and the actions are decided here, without a display.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/commands/popups.hpp"

namespace velmora::app {

// The window's place and size in logical units: the saved one where it still lies on a
// monitor, else 20 units inside the first monitor's lower right corner.
Geometry mascot_placement(const std::optional<Geometry>& saved, const std::vector<MonitorRect>& monitors);

class MascotControl {
 public:
  virtual ~MascotControl() = default;
  virtual bool is_open() = 0;
  // Shows the existing window; false when there is none.
  virtual bool show() = 0;
  virtual std::expected<void, std::string> open(const Geometry& where) = 0;
  // Destroys the window when there is one (its end saves its place).
  virtual std::expected<void, std::string> close() = 0;
  virtual std::vector<MonitorRect> monitors() = 0;
};

// Opens the mascot (or shows it), as mascot_open does.
std::expected<void, CommandError> open_mascot(App& app, MascotControl& mascot);
// The window's end: saves mascotGeometry {x, y, 140, 320}.
void mascot_destroyed(App& app, double x, double y);
// At start-up: opens the mascot when assistant.mascot.enabled is the JSON value true.
void mascot_autostart(App& app, MascotControl& mascot);

// mascot_open, mascot_close, mascot_is_open, mascot_execute_action.
void register_mascot_commands(CommandRegistry& registry, std::shared_ptr<MascotControl> mascot);

}  // namespace velmora::app
