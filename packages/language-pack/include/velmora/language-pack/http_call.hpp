// One HTTP request to a local service (an engine's daemon on loopback): http (https only when
// asked, for a configured address), no redirects,
// never through a proxy, one total time limit. The reply is answered whole (its body capped), or
// streamed chunk by chunk to a callback with an optional idle limit (a long local transfer such
// as a model pull). For downloads use http_get.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::language_pack {

struct HttpCall {
  std::string method = "GET";  // "GET", "POST" or "DELETE"
  std::string url;
  std::string body;          // POST, and DELETE when not empty
  std::string content_type;  // with a body; none when empty
  std::string user;          // Basic credentials when not empty
  std::string password;
  std::chrono::milliseconds timeout{30'000};
  std::uint64_t max_reply = 16u << 20;
  // When set, each chunk of the reply goes here instead of into the body (no cap); false ends
  // the transfer early, which is not a failure: the reply is then `stopped`.
  std::function<bool(std::string_view chunk)> on_chunk;
  std::chrono::milliseconds idle{0};  // no byte for this long fails; 0: only the timeout bounds it
  bool allow_https = false;
};

struct HttpReply {
  long status = 0;
  std::string body;
  bool stopped = false;
};

struct HttpCallError {
  enum class Kind { transport, timed_out, idle, too_large };
  Kind kind = Kind::transport;
  std::string text;  // the transfer's own description, or "reply larger than N bytes"
};

std::expected<HttpReply, HttpCallError> http_request(const HttpCall& call);

// The error is the transfer's own description ("Couldn't connect to server", "Operation timed
// out after 2000 milliseconds with 0 bytes received", "reply larger than N bytes").
std::expected<HttpReply, std::string> http_call(const HttpCall& call);

}  // namespace velmora::language_pack
