/*
 * Creates a folder if needed and opens it in the given viewer program, reporting only a failure to
 * launch it.
 */
#include "velmora/command-api/reveal_folder.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace velmora::command_api {

std::error_code reveal_folder(const std::string& viewer, const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::string arg0 = viewer;
  std::string arg1 = folder.string();
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, viewer.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) {
    return std::error_code(rc, std::generic_category());
  }
  // Waits for the viewer so that it does not remain a zombie, on a separate thread so the caller
  // is not held up.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace velmora::command_api
