#include "velmora/assistant/server_launcher.hpp"

namespace velmora::assistant {

namespace {

class Unavailable final : public ServerLauncher {
 public:
  std::expected<void, std::string> start(const std::filesystem::path&, const std::vector<std::string>&,
                                         const std::vector<std::pair<std::string, std::string>>&) override {
    return std::unexpected(std::string("starting a background process is not available in this build"));
  }
};

}  // namespace

std::shared_ptr<ServerLauncher> unavailable_launcher() {
  static const std::shared_ptr<ServerLauncher> launcher = std::make_shared<Unavailable>();
  return launcher;
}

}  // namespace velmora::assistant
