// The requests to the Ollama server, on the language-pack road's local-service client
// (language_pack::http_request): one request, JSON bodies, the body whole or chunk by chunk. A
// transfer that delivers no byte for the idle time-out, or outlasts the total, fails with the
// assistant's own texts.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/assistant/error.hpp"

namespace velmora::assistant {

struct HttpRequest {
  std::string method = "GET";  // "GET", "POST" or "DELETE"
  std::string url;
  std::optional<std::string> json_body;
  std::chrono::milliseconds total{30'000};
  std::chrono::milliseconds idle{0};  // 0: only the total bounds the transfer
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// on_chunk returns false to end the transfer early (not a failure: the answer is `stopped`).
struct StreamOutcome {
  long status = 0;
  bool stopped = false;
};
std::expected<StreamOutcome, AssistantError> http_stream(const HttpRequest& request,
                                                         const std::function<bool(std::string_view)>& on_chunk);

// The whole body, at most `max_body` bytes (more is an Http error).
std::expected<HttpResponse, AssistantError> http_send(const HttpRequest& request,
                                                      std::size_t max_body = 16 * 1024 * 1024);

// "3 s", or "300 ms" for a time that is no whole number of seconds.
std::string duration_text(std::chrono::milliseconds d);

}  // namespace velmora::assistant
