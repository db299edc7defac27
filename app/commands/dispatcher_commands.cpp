// The commands the dispatcher serves itself: the application's version, creating a project and
// listing the projects kept in the application's own projects folder. All run inline.
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/project_cache.hpp"
#include "velmora/app/text.hpp"
#include "velmora/project-manager/settings.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

std::string lower_case(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

// A folder already holding a project's model files is refused before anything is written, so
// that creating cannot overwrite a writer's project (nor plant an id marker in it).
std::optional<CommandError> refuse_existing_project(const fs::path& root) {
  std::error_code ec;
  for (const char* file : {"project.json", "settings.json"}) {
    if (fs::symlink_status(root / file, ec).type() != fs::file_type::not_found && !ec) {
      return CommandError::io("A project already exists in " + path_text(root));
    }
  }
  return std::nullopt;
}

CommandResult create_project_cmd(CommandContext& ctx, const std::string& path, const std::string& name,
                                 const std::optional<std::string>& language) {
  const fs::path root(path);
  if (auto refused = refuse_existing_project(root)) {
    return std::unexpected(*refused);
  }
  (void)name;
  (void)language;
  // Creating and opening need the project store's lifecycle and the command layer's open
  // routine; until they are linked the command answers before touching the disk.
  return std::unexpected(not_available_yet(ctx.spec().name));
}

CommandResult list_device_projects_cmd(CommandContext& ctx) {
  auto dir = ctx.app().folders().device_projects_dir();
  if (!dir) {
    return std::unexpected(CommandError::internal("projects folder: " + dir.error().message));
  }
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) {
    return std::unexpected(CommandError::io("projects folder: " + ec.message()));
  }

  struct Found {
    fs::path root;
    std::string name;
    std::string key;
  };
  std::vector<Found> found;
  fs::directory_iterator it(*dir, ec);
  if (!ec) {
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      fs::path entry = *dir / it->path().filename();
      std::error_code kind_ec;
      if (!fs::is_directory(entry, kind_ec) || entry.extension() != ".velmora") {
        continue;
      }
      std::string display;
      if (auto settings = project_manager::load_settings(entry); settings && !settings->name.empty()) {
        display = settings->name;
      } else {
        display = path_text(entry.stem());
      }
      found.push_back(Found{entry, display, lower_case(display)});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });

  Json projects = Json::array();
  for (const auto& project : found) {
    Json item = Json::object();
    item["root"] = path_text(project.root);
    item["name"] = project.name;
    projects.push_back(std::move(item));
  }
  Json out = Json::object();
  out["dir"] = path_text(*dir);
  out["projects"] = std::move(projects);
  return out;
}

}  // namespace

void register_dispatcher_commands(CommandRegistry& registry) {
  registry.add<>("get_app_version", [](CommandContext& ctx) -> CommandResult { return Json(ctx.app().version()); });
  registry.add<std::string, std::string, std::optional<std::string>>("create_project_cmd", create_project_cmd);
  registry.add<>("list_device_projects_cmd", list_device_projects_cmd);
}

}  // namespace velmora::app
