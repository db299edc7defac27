// The menu's language and highlight check marks, pushed by the interface; the window shell
// rebuilds or marks its menu on the main thread.
#include "velmora/app/commands/window_control.hpp"

namespace velmora::app {

namespace {

// The values fill the braces in argument order, so the caller's order has to match that of
// MenuHighlightFlags. With nothing but bools in the list, two swapped arguments would still
// compile and mark the wrong entries.
template <typename... B>
MenuHighlightFlags flags_of(B... b) {
  return MenuHighlightFlags{b...};
}

// Turns the menu control's outcome into a reply: an error text becomes a rejection, success
// becomes null.
CommandResult answer(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(Rejection(done.error()));
  return Json(nullptr);
}

}  // namespace

// Both handlers capture the shared pointer by value, so the menu control lives at least as long as
// the handlers that use it.
void register_menu_commands(CommandRegistry& registry, std::shared_ptr<MenuControl> menu) {
  registry.add<std::string, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool>(
      "menu_set_locale", [menu](CommandContext&, std::string lang, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6,
                                bool f7, bool f8, bool f9, bool f10, bool f11, bool f12, bool f13, bool f14) {
        return answer(
            menu->set_locale(std::move(lang), flags_of(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14)));
      });
  registry.add<bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool>(
      "menu_set_highlight_checks", [menu](CommandContext&, bool f1, bool f2, bool f3, bool f4, bool f5, bool f6, bool f7,
                                          bool f8, bool f9, bool f10, bool f11, bool f12, bool f13, bool f14) {
        return answer(menu->set_highlight_checks(flags_of(f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14)));
      });
}

}  // namespace velmora::app
