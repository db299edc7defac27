// Starting `ollama serve`: the process is detached (not waited for, not stopped; it outlives the
// application), with its output discarded and the given variables added to the environment.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmora::assistant {

class ServerLauncher {
 public:
  virtual ~ServerLauncher() = default;
  // The failure's text (the caller reports it as "IO error: {}").
  virtual std::expected<void, std::string> start(const std::filesystem::path& executable,
                                                 const std::vector<std::string>& arguments,
                                                 const std::vector<std::pair<std::string, std::string>>& environment) = 0;
};

// The application's launcher: spawns the program (no shell, the inherited environment plus the
// given variables, output to /dev/null) and detaches it; the failure text is the spawn's.
std::shared_ptr<ServerLauncher> process_launcher();

}  // namespace velmora::assistant
