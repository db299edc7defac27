/*
 * Finds a project's cache folder through a resolver function that is installed at run time and
 * shared by the whole process. Without a caches folder or an installed resolver the answer is
 * nullopt.
 */
#include "velmora/app/project_cache.hpp"

#include <mutex>
#include <utility>

#include "velmora/app/app.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::app {

namespace {

std::mutex& resolver_mutex() {
  static std::mutex m;
  return m;
}

ProjectCacheResolver& resolver() {
  static ProjectCacheResolver r;
  return r;
}

}  // namespace

void set_project_cache_resolver(ProjectCacheResolver r) {
  std::lock_guard lock(resolver_mutex());
  resolver() = std::move(r);
}

std::optional<std::filesystem::path> project_cache_dir(App& app, const std::filesystem::path& root) {
  auto projects = app.folders().project_caches_dir();
  if (!projects) {
    util_io::log_warn("velmora_app::project_cache", "project-cache: cannot resolve app-data dir: {}",
                      projects.error().message);
    return std::nullopt;
  }
  // Copied under the lock but called after it is released, so a slow resolver does not block
  // others and one that installs a replacement does not deadlock.
  ProjectCacheResolver r;
  {
    std::lock_guard lock(resolver_mutex());
    r = resolver();
  }
  if (!r) {
    return std::nullopt;
  }
  return r(*projects, root);
}

}  // namespace velmora::app
