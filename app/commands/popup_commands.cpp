// open_document_window, open_notes_window, open_entry_window: one routine per kind. The
// window shell builds and focuses the windows; the saved rectangle is read and applied here.
#include <algorithm>

#include "velmora/app/commands/popups.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::app {

namespace {

std::optional<Geometry> saved_geometry(App& app, const PopupKind& kind) {
  auto saved = app.settings().get("popupGeometry");
  if (!saved || !*saved || !(*saved)->is_object()) return std::nullopt;
  auto it = (*saved)->find(std::string(kind.setting));
  if (it == (*saved)->end()) return std::nullopt;
  return read_geometry(*it);
}

// The largest window side the window system takes.
constexpr double kMaxWindowSide = 32767;

int fitted(double saved, int minimum, double largest) {
  return static_cast<int>(std::max(std::min(saved, std::min(largest, kMaxWindowSide)), static_cast<double>(minimum)));
}

CommandResult open_popup(App& app, PopupControl& popups, const PopupKind& kind, const std::string& project_id,
                         const std::string& path) {
  const std::string label = popup_label(kind, project_id, path);
  auto focused = popups.focus(label);
  if (!focused) return std::unexpected(Rejection(CommandError::internal(focused.error())));
  if (*focused) return Json(nullptr);

  const std::optional<Geometry> saved = saved_geometry(app, kind);
  if (saved) {
    auto cache = app.state<PopupGeometryCache>().by_kind->lock();
    if (!cache) return std::unexpected(Rejection(CommandError::internal(std::string(util_io::kLockPoisonedMessage))));
    (**cache)[std::string(kind.setting)] = *saved;
  }
  PopupWindowSpec request{label, popup_url(kind, project_id, path), popup_title(kind, path), kind.width, kind.height,
                       kind.min_width, kind.min_height, std::nullopt, &kind, path};
  if (saved) {
    const std::vector<MonitorRect> monitors = popups.monitors();
    // No larger than the largest monitor (a rectangle saved on a larger screen, or a damaged
    // setting, would give a window whose edges cannot be reached), never below the minimum.
    double widest = kMaxWindowSide, tallest = kMaxWindowSide;
    if (!monitors.empty()) {
      widest = tallest = 0;
      for (const MonitorRect& m : monitors) widest = std::max(widest, m.width), tallest = std::max(tallest, m.height);
    }
    request.width = fitted(saved->width, kind.min_width, widest);
    request.height = fitted(saved->height, kind.min_height, tallest);
    if (is_geometry_usable(*saved, monitors)) request.position = std::pair{saved->x, saved->y};
  }
  if (auto opened = popups.open(request); !opened) {
    // Another call for the same window (a double click) may have built it meanwhile: that
    // one is focused, rather than the writer told of a failure while the popup is there.
    if (auto refocused = popups.focus(label); refocused && *refocused) return Json(nullptr);
    return std::unexpected(Rejection(CommandError::internal(opened.error())));
  }
  auto labels = app.state<PopupWindowsState>().labels->lock();
  if (!labels) return std::unexpected(Rejection(CommandError::internal(std::string(util_io::kLockPoisonedMessage))));
  (*labels)->insert(label);
  return Json(nullptr);
}

}  // namespace

void register_popup_commands(CommandRegistry& registry, std::shared_ptr<PopupControl> popups) {
  for (const auto& [name, kind] : {std::pair{"open_document_window", &kDocumentPopup},
                                   std::pair{"open_notes_window", &kNotesPopup},
                                   std::pair{"open_entry_window", &kEntryPopup}}) {
    registry.add<std::string, std::string>(
        name, [popups, kind](CommandContext& ctx, std::string project_id, std::string path) {
          return open_popup(ctx.app(), *popups, *kind, project_id, path);
        });
  }
}

}  // namespace velmora::app
