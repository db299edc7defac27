// Starting and stopping one run of the endpoint: the token, the loopback listener with its port
// fallback, the server task and the endpoint file. The running-endpoint slot holds the run's
// stop signal from the moment the run has its listener until the next stop; it is the single
// marker of a run.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "velmora/util-io/guarded.hpp"
#include "velmora/velmora-mcp/endpoint_files.hpp"
#include "velmora/velmora-mcp/server.hpp"

namespace velmora::velmora_mcp {

using RunningSlot = util_io::Guarded<std::shared_ptr<StopSignal>>;

struct StartOptions {
  std::filesystem::path data_dir;
  boost::asio::any_io_executor executor;
  std::shared_ptr<AgentHost> host;
  std::shared_ptr<SessionTable> sessions;
  ServerTimings timings;
  std::shared_ptr<const MonotonicClock> clock = steady_clock();
  std::uint16_t preferred_port = kPreferredPort;
  // Hands the bound, listening socket to the executor's reactor; the default assigns it to the
  // acceptor. Tests refuse it.
  std::function<std::error_code(boost::asio::ip::tcp::acceptor&, int fd)> adopt_listener;
};

struct StartedRun {
  bool already_running = false;
  std::uint16_t port = 0;
};

// Token, listener (the preferred port on 127.0.0.1, else any free loopback port), slot, server,
// endpoint file. A run whose listener is refused, or whose endpoint file cannot be written, is
// stopped again before the error returns, so the slot never marks a run that cannot be reached.
std::expected<StartedRun, std::string> start_endpoint(RunningSlot& slot, const StartOptions& options);

// Fires and drops the slot's stop signal and deletes endpoint.json when a data folder is given.
// True when a run was stopped.
bool stop_endpoint(RunningSlot& slot, const std::optional<std::filesystem::path>& data_dir);

bool endpoint_running(RunningSlot& slot);

}  // namespace velmora::velmora_mcp
