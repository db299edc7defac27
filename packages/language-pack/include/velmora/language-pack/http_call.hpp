// One small HTTP request to a local service (an engine's daemon on loopback) answered whole:
// http only, no redirects, one total time limit, the reply body capped. For downloads use
// http_get, which streams.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace velmora::language_pack {

struct HttpCall {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  std::string body;          // POST only
  std::string content_type;  // POST only; none when empty
  std::string user;          // Basic credentials when not empty
  std::string password;
  std::chrono::milliseconds timeout{30'000};
  std::uint64_t max_reply = 16u << 20;
};

struct HttpReply {
  long status = 0;
  std::string body;
};

// The error is the transfer's own description ("Couldn't connect to server", "Operation timed
// out after 2000 milliseconds with 0 bytes received", "reply larger than N bytes").
std::expected<HttpReply, std::string> http_call(const HttpCall& call);

}  // namespace velmora::language_pack
