// Commands that act on the calling window through the window shell.
#include <utility>

#include "velmora/app/arguments.hpp"
#include "velmora/app/commands/window_control.hpp"

namespace velmora::app {

namespace {

// [red, green, blue], each an integer 0 to 255.
std::expected<Rgb, std::string> decode_rgb(const Json& value) {
  // The length is checked before the loop, so the indexes 0 to 2 below exist. [10, 20] is refused
  // with "invalid length 2, expected an array of length 3".
  if (!value.is_array()) return std::unexpected(invalid_type(value, "an array of three numbers 0 to 255"));
  if (value.size() != 3) {
    return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected an array of length 3");
  }
  std::uint8_t parts[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    // The byte decoder enforces the range; the first part that fails ends the decoding with its
    // text.
    auto part = ArgDecoder<std::uint8_t>::decode(value[i]);
    if (!part) return std::unexpected(part.error());
    parts[i] = *part;
  }
  return Rgb{parts[0], parts[1], parts[2]};
}

}  // namespace

// The handler takes over the shared pointer, so the window shell stays alive for as long as the
// registry keeps the handler.
void register_window_commands(CommandRegistry& registry, std::shared_ptr<WindowControl> windows) {
  registry.add<Json>("set_webview_background_cmd",
                     [windows = std::move(windows)](CommandContext& ctx, Json rgb) -> CommandResult {
                       // The argument is registered as raw Json and decoded here, so the handler
                       // itself has to add the argument and command names to the error text.
                       auto colour = decode_rgb(rgb);
                       if (!colour) {
                         return std::unexpected(
                             Rejection(invalid_args_message("rgb", "set_webview_background_cmd", colour.error())));
                       }
                       // The label comes from the call's context, not from an argument, so a
                       // window can set only its own background through this command.
                       if (auto set = windows->set_background(ctx.window_label(), *colour); !set) {
                         return std::unexpected(Rejection(set.error()));
                       }
                       return Json(nullptr);
                     });
}

}  // namespace velmora::app
