// What command bodies may ask of the window shell's windows. The window shell implements it on
// its main thread; a host without windows registers none, and the commands then answer "not
// available yet".
#pragma once

#include <array>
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

// The fourteen highlight flags, in the order of menu_set_locale's argument keys after `lang`.
using MenuHighlightFlags = std::array<bool, 14>;

class MenuControl {
 public:
  virtual ~MenuControl() = default;
  // Rebuilds the whole menu bar for `lang` with these check marks and installs it. Called from
  // a task; the menu itself is touched on the main thread only. Errors are the shell's texts.
  virtual std::expected<void, std::string> set_locale(std::string lang, MenuHighlightFlags flags) = 0;
  // Sets only the fourteen check marks of the installed menu (none installed: nothing to do).
  virtual std::expected<void, std::string> set_highlight_checks(MenuHighlightFlags flags) = 0;
};

// set_webview_background_cmd, acting on the calling window.
void register_window_commands(CommandRegistry& registry, std::shared_ptr<WindowControl> windows);
// menu_set_locale and menu_set_highlight_checks; rejections are the shell's plain texts.
void register_menu_commands(CommandRegistry& registry, std::shared_ptr<MenuControl> menu);

}  // namespace velmora::app
