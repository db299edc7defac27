// The HTTP client of the Ollama requests (libcurl): one request, http and https only, no
// redirects, JSON bodies. The body arrives chunk by chunk; a transfer that delivers no byte for
// the idle time-out, or outlasts the total, fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/assistant/error.hpp"

namespace velmora::assistant {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> json_body;
  std::chrono::milliseconds total{30'000};
  std::chrono::milliseconds idle{0};  // 0: only the total bounds the transfer
  bool follow_redirects = false;      // to http(s) only (the release download)
  bool fail_on_status = false;        // a status of 400 or above is an Http error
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
// on_length, when given, is told once before the first chunk the exact length the answer
// announced, if any.
std::expected<StreamOutcome, AssistantError> http_stream(
    const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk,
    const std::function<void(std::optional<std::uint64_t>)>& on_length = {});

// The whole body, at most `max_body` bytes (more is an Http error).
std::expected<HttpResponse, AssistantError> http_send(const HttpRequest& request,
                                                      std::size_t max_body = 16 * 1024 * 1024);

}  // namespace velmora::assistant
