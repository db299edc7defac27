#include "velmora/project-manager/project_cache.hpp"

#include <cstdlib>
#include <system_error>

#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_id.hpp"
#include "velmora/util-io/json_value.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view app_identifier = "com.velmora.app";

std::optional<std::string> process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::expected<fs::path, std::string> app_data_dir_from_environment() {
  return app_data_dir_from_environment(process_env);
}

std::expected<fs::path, std::string> app_data_dir_from_environment(
    const std::function<std::optional<std::string>(std::string_view name)>& env) {
  if (auto dir = env("VELMORA_DATA_DIR")) return fs::path(*dir);
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return fs::path(*xdg) / app_identifier;
  if (auto home = env("HOME")) return fs::path(*home) / ".local" / "share" / app_identifier;
  return std::unexpected(std::string("neither XDG_DATA_HOME nor HOME is set"));
}

std::optional<fs::path> project_cache_dir(const std::expected<fs::path, std::string>& app_data_dir,
                                          const fs::path& root) {
  if (!app_data_dir) {
    util_io::log_warn(project_cache_log_target, "project-cache: cannot resolve app-data dir: {}",
                      app_data_dir.error());
    return std::nullopt;
  }
  std::optional<std::string> id = write_project_id_marker(root);
  if (!id) return std::nullopt;
  if (!is_valid_project_id(*id)) {
    util_io::log_warn(project_cache_log_target,
                      "project-cache: refusing to resolve a cache directory for implausible "
                      "project id {}",
                      util_io::json::debug_quoted(*id));
    return std::nullopt;
  }
  fs::path dir = project_cache_path(*app_data_dir, *id);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    util_io::log_warn(project_cache_log_target, "project-cache: could not create {}: {}",
                      dir.string(), ec.message());
    return std::nullopt;
  }
  return dir;
}

}  // namespace velmora::project_manager
