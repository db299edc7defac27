/*
 * Decides where the mascot window stands and carries its place from one run to the next through
 * the mascotGeometry setting. Opening reads the saved rectangle, checks it against the current
 * monitors and passes the result to the window shell; the window's end writes the place back.
 * Start-up goes through the same open path when the setting asks for it, and there a failure is
 * only logged.
 */
#include <algorithm>

#include "velmora/app/commands/mascot.hpp"
#include "velmora/util-io/guarded.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace {

constexpr std::string_view kLogTarget = "velmora_app::mascot";
constexpr double kWidth = 140, kHeight = 320;

}  // namespace

Geometry mascot_placement(const std::optional<Geometry>& saved, const std::vector<MonitorRect>& monitors) {
  // On a 1920 by 1080 monitor at the origin this gives 1760, 740, so the 140 by 320 window ends 20
  // units short of both edges. On a monitor too small for that, max holds the window at the
  // monitor's left or top edge.
  const auto corner = [&](double w, double h) {
    if (monitors.empty()) return Geometry{1120, 460, w, h};
    const MonitorRect& m = monitors.front();
    return Geometry{std::max(m.x + m.width - 160, m.x), std::max(m.y + m.height - 340, m.y), w, h};
  };
  if (!saved) return corner(kWidth, kHeight);
  if (is_geometry_usable(*saved, monitors)) return *saved;
  // A saved rectangle that lies off the monitors loses its place but keeps its size.
  return corner(saved->width, saved->height);
}

std::expected<void, CommandError> open_mascot(App& app, MascotControl& mascot) {
  {
    // The braces end the lock before any call to the window shell. A poisoned lock fails the whole
    // open.
    auto router = app.state<AssistantRouterState>().pending_intents.lock();
    if (!router) return std::unexpected(CommandError::internal(std::string(util_io::kLockPoisonedMessage)));
    (*router)->erase("mascot");  // a new mascot starts with no pending step of the assistant
  }
  if (mascot.show()) return {};
  std::optional<Geometry> saved;
  // A failed read, an absent setting and a value read_geometry cannot parse all leave saved empty,
  // which leads to the default corner.
  if (auto stored = app.settings().get("mascotGeometry"); stored && *stored) saved = read_geometry(**stored);
  if (auto opened = mascot.open(mascot_placement(saved, mascot.monitors())); !opened) {
    return std::unexpected(CommandError::internal(opened.error()));
  }
  return {};
}

void mascot_destroyed(App& app, double x, double y) {
  if (!app.settings().get("mascotGeometry")) return;  // no store: nothing saved, nothing said
  if (auto set = app.settings().set("mascotGeometry", write_geometry({x, y, kWidth, kHeight})); !set) {
    util_io::log_warn(kLogTarget, "mascot: could not persist geometry: {}", set.error().message);
  }
}

void mascot_autostart(App& app, MascotControl& mascot) {
  auto enabled = app.settings().get("assistant.mascot.enabled");
  // Only the JSON value true passes; the string "true" or the number 1 leaves the mascot closed.
  if (!enabled || !*enabled || **enabled != Json(true)) return;
  if (auto opened = open_mascot(app, mascot); !opened) {
    util_io::log_warn(kLogTarget, "mascot: auto-open on startup failed: {}", opened.error().message);
  }
}

}  // namespace velmora::app
