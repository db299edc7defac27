#include "velmora/velmora-mcp/lifecycle.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/strand.hpp>

#include <cerrno>

namespace velmora::velmora_mcp {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::string system_text(int error) { return std::system_category().message(error); }

// A listening TCP socket on 127.0.0.1:`port` (0: any free port), or the system error.
std::expected<int, std::string> bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    int error = errno;
    ::close(fd);
    return std::unexpected(system_text(error));
  }
  return fd;
}

std::expected<std::uint16_t, std::string> nonblocking_port(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(system_text(errno));
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::unexpected(system_text(errno));
  return ntohs(address.sin_port);
}

std::error_code assign_listener(tcp::acceptor& acceptor, int fd) {
  boost::system::error_code ec;
  acceptor.assign(tcp::v4(), fd, ec);
  return ec;
}

}  // namespace

std::expected<StartedRun, std::string> start_endpoint(RunningSlot& slot, const StartOptions& options) {
  if (*slot.lock_ignoring_poison()) return StartedRun{true, 0};

  auto token = create_token(options.data_dir);
  if (!token) return std::unexpected(token.error());

  // Port 47917 when free, else whatever free loopback port the system gives.
  auto fd = bind_loopback(options.preferred_port);
  if (!fd) fd = bind_loopback(0);
  if (!fd) return std::unexpected(fd.error());
  auto port = nonblocking_port(*fd);
  if (!port) {
    ::close(*fd);
    return std::unexpected(port.error());
  }

  // The handover to the runtime happens here, before the run is marked: a refused listener is
  // a failed start, not a run that reads as ready and serves nothing.
  tcp::acceptor acceptor(asio::make_strand(options.executor));
  std::error_code adopted = options.adopt_listener ? options.adopt_listener(acceptor, *fd) : assign_listener(acceptor, *fd);
  if (adopted) {
    if (!acceptor.is_open()) ::close(*fd);
    return std::unexpected("listener: " + adopted.message());
  }

  auto stop = std::make_shared<StopSignal>();
  *slot.lock_ignoring_poison() = stop;

  ServeOptions serve;
  serve.executor = options.executor;
  serve.host = options.host;
  serve.sessions = options.sessions;
  serve.token = *token;
  serve.stop = stop;
  serve.timings = options.timings;
  serve.clock = options.clock;
  serve_mcp_endpoint(std::move(acceptor), std::move(serve));

  if (auto written = write_file_atomic(endpoint_file_path(options.data_dir), endpoint_record_json(*port, *token));
      !written) {
    // No bridge can find a run without its endpoint file: end it rather than leave it serving.
    {
      auto held = slot.lock_ignoring_poison();
      if (*held == stop) held->reset();
    }
    stop->fire();
    return std::unexpected(written.error());
  }
  return StartedRun{false, *port};
}

bool stop_endpoint(RunningSlot& slot, const std::optional<std::filesystem::path>& data_dir) {
  std::shared_ptr<StopSignal> stop = std::exchange(*slot.lock_ignoring_poison(), nullptr);
  if (stop) stop->fire();
  if (data_dir) {
    std::error_code ignored;
    std::filesystem::remove(endpoint_file_path(*data_dir), ignored);
  }
  return stop != nullptr;
}

bool endpoint_running(RunningSlot& slot) { return *slot.lock_ignoring_poison() != nullptr; }

}  // namespace velmora::velmora_mcp
