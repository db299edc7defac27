// The few loopback HTTP requests the shell makes itself (quit requests to local services).
#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace velmora::shell {

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// `method` is "GET" or "POST" (an empty body). Only http URLs unless `allow_https`; `limit`
// bounds the whole request; redirects are not followed.
std::expected<HttpAnswer, std::string> http_request(const std::string& method, const std::string& url,
                                                    std::chrono::milliseconds limit, bool allow_https = false);

}  // namespace velmora::shell
