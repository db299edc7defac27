#include "velmora/assistant/server_launcher.hpp"

#include "velmora/util-io/child_process.hpp"

namespace velmora::assistant {

namespace {

class DetachedLauncher final : public ServerLauncher {
 public:
  std::expected<void, std::string> start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                         const std::vector<std::pair<std::string, std::string>>& environment) override {
    util_io::ChildOptions options;
    options.argv.push_back(executable.string());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.env = environment;
    options.out = util_io::ChildStream::null;
    options.err = util_io::ChildStream::null;
    options.new_session = true;
    auto child = util_io::ChildProcess::spawn(options);
    if (!child) return std::unexpected(child.error());
    // The server belongs to nobody: it keeps running after the application exits, in a session
    // of its own so that the terminal the application was started from cannot stop it.
    child->detach();
    return {};
  }
};

}  // namespace

std::shared_ptr<ServerLauncher> process_launcher() {
  static const std::shared_ptr<ServerLauncher> launcher = std::make_shared<DetachedLauncher>();
  return launcher;
}

}  // namespace velmora::assistant
