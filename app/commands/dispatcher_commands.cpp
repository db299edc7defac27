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
#include "velmora/app/commands/project_open.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/project_error.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

std::string lower_case(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

// A folder already holding a project's model files is refused before anything is written:
// resolving the cache folder would plant an id marker in the writer's project.
std::optional<CommandError> refuse_existing_project(const fs::path& root) {
  for (const char* file : {"project.json", "settings.json"}) {
    std::error_code ec;
    if (fs::symlink_status(root / file, ec).type() != fs::file_type::not_found && !ec) {
      return CommandError::io(project_manager::ProjectError::already_exists(root).message());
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
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    return std::unexpected(CommandError::io(ec.message()));
  }
  const std::optional<fs::path> cache = project_cache_dir(ctx.app(), root);
  auto created = project_manager::create_project(root, name, language, cache);
  if (!created) {
    return std::unexpected(CommandError::io(created.error().message()));
  }
  Json reply = Json::object();
  reply["root"] = path_text(created->root);
  reply["name"] = created->settings.name;
  ctx.app().allow_in_fs_scope(root);
  open_project_folder(ctx.app(), std::move(*created), cache);
  return reply;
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
    project_manager::DeviceProject project;
    std::string key;
  };
  std::vector<Found> found;
  fs::directory_iterator listing(*dir, ec);
  if (!ec) {
    while (auto project = project_manager::next_device_project(listing)) {
      std::string key = lower_case(project->name);
      found.push_back(Found{std::move(*project), std::move(key)});
    }
  }
  // Stable: projects whose lower-cased names are equal keep the listing's order.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.key < b.key; });

  Json projects = Json::array();
  for (const auto& f : found) {
    Json item = Json::object();
    item["root"] = path_text(f.project.root);
    item["name"] = utf8_lossy(f.project.name);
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
