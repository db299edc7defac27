/*
 * Describes the three popup kinds and carries a window's rectangle between events, cache and
 * settings. Label, address and title are computed from the kind, the project and the path. Move
 * and resize events update only the cached rectangle, which is held per kind and not per window;
 * when a popup is destroyed, that rectangle is written to the "popupGeometry" setting. Two windows
 * of one kind therefore share an entry, and the last one moved or resized decides what is saved.
 */
#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "velmora/app/commands/popups.hpp"
#include "velmora/app/event_emitter.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

// The values are positional: setting key, log name, label prefix, route, notes title flag, default
// width and height, minimum width and height, and whether closing is announced. The setting key
// also names the saved rectangle, so changing it would leave rectangles saved earlier unread.
const PopupKind kDocumentPopup{"document", "Document", "doc-", "index.html#/popup/document", false, 820, 720, 480, 360, true};
const PopupKind kNotesPopup{"notes", "Notes", "notes-", "index.html#/popup/notes", true, 480, 400, 320, 240, false};
const PopupKind kEntryPopup{"entry", "Entry", "entry-", "index.html#/popup/entry", false, 720, 680, 420, 360, true};

namespace {

constexpr std::string_view kLogTarget = "velmora_app::window";

// Doubled braces print as single ones in fmt, giving for example "Geometry { x: 10, y: 20, w: 480,
// h: 400 }".
std::string geometry_text(const Geometry& g) {
  return fmt::format("Geometry {{ x: {}, y: {}, w: {}, h: {} }}", g.x, g.y, g.width, g.height);
}

}  // namespace

// Works byte by byte, so a UTF-8 letter becomes several escapes: "a b/é" gives "a%20b%2Fé" with
// the last letter as "%C3%A9". The unsigned type matters, since isalnum is undefined for negative
// values.
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// Equal project and path give an equal label, which is how a second request finds the window
// already open. The zero byte keeps the pair apart: "ab" with "c" and "a" with "bc" would
// otherwise hash the same text.
std::string popup_label(const PopupKind& kind, std::string_view project_id, std::string_view path) {
  std::string key(project_id);
  key += '\0';
  key += path;
  return std::string(kind.prefix) + util_io::content_hash(key).substr(0, 12);
}

// Both values are encoded so that an "&" or "#" in a path cannot end its parameter early.
std::string popup_url(const PopupKind& kind, std::string_view project_id, std::string_view path) {
  return std::string(kind.route) + "?projectId=" + percent_encode(project_id) + "&path=" + percent_encode(path);
}

std::string popup_title(const PopupKind& kind, std::string_view path) {
  return kind.notes_title ? "Notes — " + std::string(path) : std::string(path);
}

// Reads two forms: an array in the order x, y, width, height, such as [10, 20, 480, 400], or an
// object with x, y, w and h. A missing or non-numeric value refuses the whole rectangle.
std::optional<Geometry> read_geometry(const Json& value) {
  if (value.is_array()) {
    if (value.size() != 4) return std::nullopt;
    for (const Json& n : value) {
      if (!n.is_number()) return std::nullopt;
    }
    return Geometry{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>()};
  }
  if (!value.is_object()) return std::nullopt;
  // nlohmann keeps the last of a repeated key, so a repeated member is refused where the text is read.
  Geometry g;
  for (const auto& [key, field] : {std::pair{"x", &g.x}, {"y", &g.y}, {"w", &g.width}, {"h", &g.height}}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    *field = it->get<double>();
  }
  return g;
}

Json write_geometry(const Geometry& g) {
  Json out = Json::object();
  out["x"] = g.x;
  out["y"] = g.y;
  out["w"] = g.width;
  out["h"] = g.height;
  return out;
}

// One monitor must show at least half the window's area, or some of its top 30 units. On a 1920 by
// 1080 monitor at 0,0, a 480 by 400 window at 1700,900 shows only 220 by 180, but its top strip is
// visible, so it passes. At 0,-250 it shows 480 by 150, under half, with the strip above the
// screen, so it fails.
bool is_geometry_usable(const Geometry& g, const std::vector<MonitorRect>& monitors) {
  if (monitors.empty()) return true;
  const double area = g.width * g.height;
  const double strip = std::min(g.height, 30.0);
  for (const MonitorRect& m : monitors) {
    const double left = std::max(g.x, m.x), top = std::max(g.y, m.y);
    const double right = std::min(g.x + g.width, m.x + m.width), bottom = std::min(g.y + g.height, m.y + m.height);
    if (!(right > left && bottom > top)) continue;
    if (area > 0 && 2 * (right - left) * (bottom - top) >= area) return true;
    if (std::min(g.y + strip, m.y + m.height) > top) return true;
  }
  return false;
}

namespace {

// An existing entry is left as it is; a new one starts at 0,0 with the kind's default size. The
// reference points into the map, so the caller must hold the cache lock while using it.
Geometry& entry_of(std::map<std::string, Geometry>& cache, const PopupKind& kind) {
  auto [it, added] = cache.try_emplace(std::string(kind.setting),
                                       Geometry{0, 0, static_cast<double>(kind.width), static_cast<double>(kind.height)});
  return it->second;
}

// Zero, negative and NaN scales all fail the comparison and become 1, which keeps the divisions
// below meaningful.
double usable_scale(double scale) { return scale > 0 ? scale : 1.0; }

}  // namespace

// Stores logical units: a physical width of 960 at scale 2 is kept as 480. The position is not
// touched.
void popup_resized(App& app, const PopupKind& kind, double width, double height, double scale) {
  scale = usable_scale(scale);
  auto cache = app.state<PopupGeometryCache>().by_kind->lock_ignoring_poison();
  Geometry& g = entry_of(*cache, kind);
  g.width = width / scale;
  g.height = height / scale;
  util_io::log_debug(kLogTarget, "[popup-geo] {} Resized physical=({},{}) logical=({},{})", kind.log_name, width, height,
                     g.width, g.height);
}

void popup_moved(App& app, const PopupKind& kind, double x, double y, double scale) {
  scale = usable_scale(scale);
  auto cache = app.state<PopupGeometryCache>().by_kind->lock_ignoring_poison();
  Geometry& g = entry_of(*cache, kind);
  g.x = x / scale;
  g.y = y / scale;
  util_io::log_debug(kLogTarget, "[popup-geo] {} Moved physical=({},{}) logical=({},{})", kind.log_name, x, y, g.x, g.y);
}

void popup_destroyed(App& app, const PopupKind& kind, const std::string& label, const std::string& path) {
  app.state<PopupWindowsState>().labels->lock_ignoring_poison()->erase(label);
  std::optional<Geometry> entry;
  {
    // The rectangle is copied out in this block so that the cache lock is released before the
    // settings are read and written.
    auto cache = app.state<PopupGeometryCache>().by_kind->lock_ignoring_poison();
    if (auto it = cache->find(std::string(kind.setting)); it != cache->end()) entry = it->second;
  }
  if (!entry) {
    util_io::log_debug(kLogTarget, "[popup-geo] {} Destroyed → no cached geo, skipping persist", kind.log_name);
  } else {
    util_io::log_debug(kLogTarget, "[popup-geo] {} Destroyed → persisting {}", kind.log_name, geometry_text(*entry));
    auto saved = app.settings().get("popupGeometry");
    if (saved) {
      // Starting from the saved object keeps the other kinds' rectangles. A setting never saved
      // starts empty, and one that is not an object is left alone.
      Json all = saved->value_or(Json::object());
      if (all.is_object()) {
        all[std::string(kind.setting)] = write_geometry(*entry);
        if (auto set = app.settings().set("popupGeometry", std::move(all)); !set) {
          util_io::log_warn(kLogTarget, "window: could not persist popup geometry: {}", set.error().message);
        }
      }
    }
  }
  // Comes after the attempt to save and does not depend on its success. The notes kind has the
  // flag off and sends nothing.
  if (kind.announces_close) {
    emit_app_event(app, "popup-closed", Json{{"kind", std::string(kind.setting)}, {"path", path}});
  }
}

}  // namespace velmora::app
