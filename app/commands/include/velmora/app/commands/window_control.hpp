// What command bodies may ask of the window shell's windows. The window shell implements it on
// its main thread; a host without windows registers none, and the commands then answer "not
// available yet".
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "velmora/app/command_registry.hpp"

namespace velmora::app {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Gives the window `label` and its webview an opaque background colour. Called on the main
  // thread (the command runs inline there). The error text is the window shell's.
  virtual std::expected<void, std::string> set_background(std::string_view label, Rgb colour) = 0;
};

// set_webview_background_cmd, acting on the calling window.
void register_window_commands(CommandRegistry& registry, std::shared_ptr<WindowControl> windows);

}  // namespace velmora::app
