// Popup windows for a document, its notes or a story-bible entry: the three kinds, their labels
// and URLs, the saved window rectangle (`Geometry`) and the test whether it still lies on the
// monitors, and what the window shell reports back (moves, resizes, the window's end). The
// window shell draws the windows (PopupControl); everything here runs without a display.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {

struct PopupKind {
  std::string_view setting;   // key under popupGeometry and the popup-closed `kind`
  std::string_view log_name;
  std::string_view prefix;    // of the window label
  std::string_view route;     // page of the bundle
  bool notes_title = false;   // "Notes — {path}" rather than the path
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool announces_close = false;  // popup-closed when the window ends
};
extern const PopupKind kDocumentPopup;
extern const PopupKind kNotesPopup;
extern const PopupKind kEntryPopup;

// The prefix and the first 12 hexadecimal digits of the content hash of the project id, a NUL
// and the path: one window per kind, project and path.
std::string popup_label(const PopupKind& kind, std::string_view project_id, std::string_view path);
// "<route>?projectId=<enc>&path=<enc>", every byte but A-Z a-z 0-9 - . _ ~ as %XX.
std::string popup_url(const PopupKind& kind, std::string_view project_id, std::string_view path);
std::string popup_title(const PopupKind& kind, std::string_view path);
std::string percent_encode(std::string_view text);

struct MonitorRect {
  double x = 0, y = 0, width = 0, height = 0;  // logical units
};

// {"x","y","w","h"} (any order, other members ignored; each exactly once) or [x, y, w, h].
std::optional<Geometry> read_geometry(const Json& value);
Json write_geometry(const Geometry& g);
// At least half of it on one monitor, or its top strip (30 units) reaching into one it
// overlaps; anything when no monitor is known.
bool is_geometry_usable(const Geometry& g, const std::vector<MonitorRect>& monitors);

struct PopupWindowSpec {
  std::string label, url, title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  std::optional<std::pair<double, double>> position;  // logical; none: the shell places it
  const PopupKind* kind = nullptr;
  std::string path;
};

// What the popup commands ask of the window shell; every call is made from a task and does
// its window work on the main thread. Errors are the shell's texts.
class PopupControl {
 public:
  virtual ~PopupControl() = default;
  // Focuses the window `label`; false when there is none.
  virtual std::expected<bool, std::string> focus(const std::string& label) = 0;
  virtual std::expected<void, std::string> open(const PopupWindowSpec& request) = 0;
  virtual std::vector<MonitorRect> monitors() = 0;
};

// The window shell's reports, in device pixels with the window's scale factor.
void popup_resized(App& app, const PopupKind& kind, double width, double height, double scale);
void popup_moved(App& app, const PopupKind& kind, double x, double y, double scale);
// Releases the label, persists the kind's rectangle under popupGeometry and, for documents and
// entries, broadcasts popup-closed {kind, path}.
void popup_destroyed(App& app, const PopupKind& kind, const std::string& label, const std::string& path);

// open_document_window, open_notes_window, open_entry_window.
void register_popup_commands(CommandRegistry& registry, std::shared_ptr<PopupControl> popups);

}  // namespace velmora::app
