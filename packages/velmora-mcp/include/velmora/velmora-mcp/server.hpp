// The endpoint server: HTTP/1.1 on a loopback listener, the four routes behind the guard, the
// session sweep, and the graceful end when the run's stop signal fires. Runs as tasks on the
// executor it is given (the application's asynchronous runtime); no thread of its own.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velmora/velmora-mcp/agent_host.hpp"
#include "velmora/velmora-mcp/sessions.hpp"

namespace velmora::velmora_mcp {

// Fixed limits of a run; tests shorten them.
struct ServerTimings {
  std::chrono::steady_clock::duration idle_limit = std::chrono::seconds(45);
  std::chrono::steady_clock::duration long_poll = std::chrono::seconds(20);
  // Empty: a quarter of the idle limit, never below 50 ms.
  std::optional<std::chrono::steady_clock::duration> sweep_period;
  std::size_t max_sessions = 64;
  // Connections served at once; more wait in the listener's backlog, where they hold none of
  // the application's descriptors.
  std::size_t max_connections = 128;
  std::size_t body_limit = 2 * 1024 * 1024;
  // How long reading a request's header or body, or writing an answer, may take, and how long a
  // kept-alive connection waits for its next request: a peer that stops halfway must not hold
  // the run (and the application's exit) or a descriptor for ever.
  std::chrono::steady_clock::duration transfer_limit = std::chrono::seconds(30);

  std::chrono::steady_clock::duration effective_sweep_period() const;
};

// A one-shot signal: fire() runs every registered callback once, at once and for good; a
// callback registered after the fire runs immediately. Thread-safe.
class StopSignal {
 public:
  void fire();
  bool fired() const;
  void on_fire(std::function<void()> callback);

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::vector<std::function<void()>> callbacks_;
};

struct ServeOptions {
  boost::asio::any_io_executor executor;
  std::shared_ptr<AgentHost> host;
  std::shared_ptr<SessionTable> sessions;
  std::string token;
  std::shared_ptr<StopSignal> stop;
  ServerTimings timings;
  std::shared_ptr<const MonotonicClock> clock = steady_clock();
  // Called once when the run has ended (connections closed, table emptied, host told).
  std::function<void()> on_ended;
};

// Serves on `listener` (already bound, listening and owned by an acceptor of `executor`) until
// the stop signal fires; then accepts nothing more, lets the requests in progress finish, stops
// the sweep, empties the session table and tells the host the empty list. Returns at once.
void serve_mcp_endpoint(boost::asio::ip::tcp::acceptor listener, ServeOptions options);

}  // namespace velmora::velmora_mcp
