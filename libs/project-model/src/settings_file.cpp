// settings.json: strict reading, the exact written form and the file on disk.

#include <array>

#include "model_file.hpp"
#include "model_paths.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::project_model {

namespace json = util_io::json;
using json::assign;
using json::Value;

namespace {

// The positions are the results of visit_settings_field and follow the member order of
// ProjectSettings. A key inserted in the middle would shift the numbers of all later ones. Parsing
// and writing name their keys themselves, so a new member has to be added there as well.
constexpr std::array<std::string_view, 16> kSettingsKeys = {
    "version",     "name",        "author",           "default_language", "backup_enabled",
    "backup_interval_mins",       "backup_keep_count", "backup_dir",      "subtitle",
    "author_full_name",           "author_sort",       "publisher",       "description",
    "copyright",   "keywords",    "created",
};

}  // namespace

// Compares exactly, from the front: "backup_dir" gives 7, and a key that is not found gives the
// table's size, 16.
std::size_t visit_settings_field(std::string_view key) {
  for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
    if (kSettingsKeys[i] == key) return i;
  }
  return kSettingsKeys.size();
}

// The values repeat the member initialisers of ProjectSettings, so change both together. The
// created text stays empty here and is left for the caller to fill.
ProjectSettings new_project_settings(std::string_view name) {
  ProjectSettings s;
  s.version = 2;
  s.name = std::string(name);
  s.default_language = "en";
  s.backup_enabled = true;
  s.backup_interval_mins = 30;
  s.backup_keep_count = 10;
  return s;
}

json::Result<ProjectSettings> parse_project_settings(std::string_view bytes) {
  auto root = json::parse(bytes);
  if (!root) return std::unexpected(root.error());
  ProjectSettings s;
  // A file without the key reads as off, although a new project starts with backups on.
  s.backup_enabled = false;
  // The returned reader outlives this helper's call, which is fine because target refers to a
  // member of s and s lives until the parse is over.
  const auto text = [](std::string& target) {
    return [&target](const Value& x) { return assign(target, json::get_string(x)); };
  };
  const auto u32 = [](std::uint32_t& target) {
    return [&target](const Value& x) { return assign(target, json::get_u32(x)); };
  };
  // A key that is missing keeps what s holds at this point. A file with just "version" and "name"
  // therefore reads as language "en", backups off, an interval of 30 and 10 copies to keep.
  auto st = json::read_object(
      *root, "struct ProjectSettings",
      {
          json::required("version", u32(s.version)),
          json::required("name", text(s.name)),
          json::optional("author", text(s.author)),
          json::optional("default_language", text(s.default_language)),
          json::optional("backup_enabled", [&](const Value& x) { return assign(s.backup_enabled, json::get_bool(x)); }),
          json::optional("backup_interval_mins", u32(s.backup_interval_mins)),
          json::optional("backup_keep_count", u32(s.backup_keep_count)),
          json::optional("backup_dir", text(s.backup_dir)),
          json::optional("subtitle", text(s.subtitle)),
          json::optional("author_full_name", text(s.author_full_name)),
          json::optional("author_sort", text(s.author_sort)),
          json::optional("publisher", text(s.publisher)),
          json::optional("description", text(s.description)),
          json::optional("copyright", text(s.copyright)),
          json::optional("keywords", [&](const Value& x) { return assign(s.keywords, json::get_string_list(x)); }),
          json::optional("created", text(s.created)),
      });
  if (!st) return std::unexpected(st.error());
  return s;
}

// The first seven keys are always written, the others only when they hold something. The order is
// fixed and belongs to the file's form.
json::Status write_project_settings_json(const ProjectSettings& s, std::string& out) {
  json::Writer w(out);
  // Leaving out an empty text loses nothing, since the members written this way start out empty
  // when read.
  const auto text_if_set = [&w](std::string_view key, const std::string& value) {
    if (value.empty()) return;
    w.key(key);
    w.string(value);
  };
  w.begin_object();
  w.key("version");
  w.u64(s.version);
  w.key("name");
  w.string(s.name);
  w.key("author");
  w.string(s.author);
  // Must be written even when empty: without the key the parser would bring back "en".
  w.key("default_language");
  w.string(s.default_language);
  // Must be written in both states, because a missing key reads as off and would silently turn
  // backups off after a save.
  w.key("backup_enabled");
  w.boolean(s.backup_enabled);
  w.key("backup_interval_mins");
  w.u64(s.backup_interval_mins);
  w.key("backup_keep_count");
  w.u64(s.backup_keep_count);
  text_if_set("backup_dir", s.backup_dir);
  text_if_set("subtitle", s.subtitle);
  text_if_set("author_full_name", s.author_full_name);
  text_if_set("author_sort", s.author_sort);
  text_if_set("publisher", s.publisher);
  text_if_set("description", s.description);
  text_if_set("copyright", s.copyright);
  // An empty list and a missing key read back the same, so no empty array is written.
  if (!s.keywords.empty()) {
    w.key("keywords");
    w.begin_array();
    for (const std::string& k : s.keywords) w.string(k);
    w.end_array();
  }
  text_if_set("created", s.created);
  w.end_object();
  return w.finish();
}

std::expected<ProjectSettings, LayoutError> load_settings(const std::filesystem::path& root) {
  const auto path = detail::settings_file_path(root);
  // Unlike load_layout there is no probe and no fallback to defaults: settings hold the project's
  // name, which defaults could not supply.
  auto bytes = detail::read_model_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return detail::parse_model_file(path, *bytes, parse_project_settings);
}

// The text is complete in memory before the file is touched, so a fault while rendering leaves the
// existing settings.json as it was.
std::expected<void, LayoutError> save_settings(const std::filesystem::path& root,
                                               const ProjectSettings& settings) {
  return detail::save_model_file(detail::settings_file_path(root), [&](std::string& out) {
    return write_project_settings_json(settings, out);
  });
}

}  // namespace velmora::project_model
