// The commands the dispatcher serves itself: the application's version, creating a project and
// listing the projects kept in the application's own projects folder. The version runs inline,
// the other two on the command queue.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/app/command_registry.hpp"
#include "velmora/app/project_cache_in_app_data.hpp"
#include "velmora/app/text.hpp"
#include "velmora/app/commands/install_opened_project.hpp"
#include "velmora/command-api/device_projects.hpp"
#include "velmora/command-api/project_create.hpp"

namespace velmora::app {

namespace fs = std::filesystem;

namespace {

// The order matters: creation comes first, so a failure returns before the file scope or the open
// project has been touched.
CommandResult create_project_cmd(CommandContext& ctx, const std::string& path, const std::string& name,
                                 const std::optional<std::string>& language) {
  const fs::path root(path);
  App& app = ctx.app();
  // The callback lets the command layer ask for the cache folder of a given root without knowing
  // the application. It borrows app by reference, for use during this call.
  auto created =
      command_api::create_project_at(root, name, language, [&app](const fs::path& at) { return project_cache_in_app_data(app, at); });
  if (!created) return std::unexpected(std::move(created.error()));
  Json reply = Json::object();
  // Root and name are copied into the reply now because the project is moved away below; reading
  // them afterwards would read a moved-from object.
  reply["root"] = path_text(created->project.root);
  reply["name"] = created->project.settings.name;
  // Widening the scope before installing means the root is already reachable when the project
  // becomes the open one.
  app.allow_in_fs_scope(root);
  install_opened_project(app, std::move(created->project), created->cache_dir);
  return reply;
}

CommandResult list_device_projects_cmd(CommandContext& ctx) {
  auto dir = ctx.app().folders().device_projects_dir();
  if (!dir) {
    // The prefix names the failed step: the text reads "projects folder: " followed by the folder
    // lookup's own message.
    return std::unexpected(CommandError::internal("projects folder: " + dir.error().message));
  }
  auto listed = command_api::list_device_projects(*dir);
  if (!listed) return std::unexpected(std::move(listed.error()));
  Json projects = Json::array();
  for (const auto& project : *listed) {
    Json item = Json::object();
    item["root"] = path_text(project.root);
    // Names are made valid UTF-8 first, since a single bad byte would make serialising the whole
    // list throw.
    item["name"] = utf8_lossy(project.name);
    projects.push_back(std::move(item));
  }
  Json out = Json::object();
  // The folder is reported even when the list is empty, in which case projects is [] and not null.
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
