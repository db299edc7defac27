// ollama-stand-in: the stand-in server as a program, for the tests that start a real child the
// way `ollama serve` is started. It listens on the port of OLLAMA_HOST ("127.0.0.1:<port>"),
// writes its pid to VELMORA_STAND_IN_PID when set, and ends by itself after 60 s.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "../tests/ollama_stand_in.hpp"

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]) != "serve") return 2;
  const char* host = std::getenv("OLLAMA_HOST");
  if (host == nullptr) return 2;
  const std::string_view address(host);
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos || address.substr(0, colon) != "127.0.0.1") return 2;
  const int port = std::atoi(std::string(address.substr(colon + 1)).c_str());
  if (port <= 0 || port > 65535) return 2;
  velmora::assistant::testing::OllamaStandIn server(static_cast<unsigned short>(port));
  if (const char* pid_file = std::getenv("VELMORA_STAND_IN_PID")) std::ofstream(pid_file) << ::getpid() << "\n";
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}
