// The bridge's side of the endpoint protocol: the endpoint file, the session and the four
// routes. Re-reads the endpoint file after a 401 or a refused connection (every start of the
// application brings a new token and maybe a new port) and says hello again after a 404.
// Thread-safe: tool calls and the event poll share one session.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "velmora/util-io/json.hpp"
#include "velmora/velmora-mcp/endpoint_files.hpp"

namespace velmora::velmora_mcp_bridge {

using util_io::json::Value;

struct HttpAnswer {
  unsigned status = 0;
  std::string body;
};

// Why no answer came: no endpoint file (the application is not running or the endpoint is off),
// a refused connection (the run ended), or another transport failure.
struct Unreachable {
  enum class Kind { no_endpoint, refused, transport } kind;
  std::string message;
};

// The outcome of one tool call as the agent sees it: the result, or the error's message.
struct ToolAnswer {
  bool is_error = false;
  std::string text;
};

// How long one exchange with the endpoint may take, from connecting to the answer's end.
struct ClientTimeouts {
  std::chrono::milliseconds hello{std::chrono::seconds(15)};
  std::chrono::milliseconds poll{std::chrono::seconds(40)};   // the long poll answers within 20 s
  std::chrono::milliseconds call{std::chrono::seconds(600)};  // an edit may wait for the writer
};

// The largest answer the bridge takes from the endpoint (sixteen times the endpoint's own request
// limit); a larger one fails the exchange as it arrives instead of being gathered whole.
inline constexpr std::size_t kMaxAnswerBytes = 32u << 20;

class EndpointClient {
 public:
  explicit EndpointClient(std::filesystem::path endpoint_file, ClientTimeouts timeouts = {})
      : endpoint_file_(std::move(endpoint_file)), timeouts_(timeouts) {}

  void set_client(std::string client);

  ToolAnswer call_tool(const std::string& tool, const Value& args);
  // One long poll: the URIs that changed, or nothing on any failure (after which the caller
  // waits a little before polling again).
  std::expected<std::vector<std::string>, Unreachable> poll_events();
  // Ends the session, if any.
  void bye();

 private:
  std::expected<HttpAnswer, Unreachable> send(const std::string& method, const std::string& target,
                                              const std::string& body, std::chrono::milliseconds timeout);
  // The current session, saying hello when there is none.
  std::expected<std::string, std::string> session();
  // A 401 or a refused connection: forget the endpoint file's contents and the session.
  void forget_endpoint();
  // A 404 for `id`: forget that session (another thread may already have a new one).
  void forget_session(const std::string& id);

  std::filesystem::path endpoint_file_;
  ClientTimeouts timeouts_;
  std::mutex mutex_;
  std::optional<velmora_mcp::EndpointRecord> record_;
  std::optional<std::string> session_;
  std::string client_;
  std::mutex hello_mutex_;  // one hello at a time
};

// The message of an {"error": {...}} body, or the body itself.
std::string error_message(const std::string& body);

}  // namespace velmora::velmora_mcp_bridge
