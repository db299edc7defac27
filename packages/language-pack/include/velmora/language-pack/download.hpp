// One HTTP(S) GET delivered chunk by chunk. Only http and https are spoken, redirects
// included; file:// only when the caller allows it for a configured pack source (never through
// a redirect). A transfer that delivers no byte for the idle time-out, or more bytes than the
// announced length or the cap, fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/language-pack/pack_error.hpp"

namespace velmora::language_pack {

struct DownloadLimits {
  std::chrono::milliseconds idle_timeout{30'000};
  std::uint64_t max_bytes = 0;  // the cap, an announced length above it refused; 0: no cap
  bool allow_file = false;
  bool fail_on_http_error = false;  // a 400-599 reply fails before any body byte is handed on
  // An outer bound on the whole transfer, kept for a slow one still making progress (0: none);
  // passing it fails with "request timed out after <d>".
  std::chrono::milliseconds total{0};
};

struct DownloadHandlers {
  // Once, when the response head has arrived: the announced exact length, if any.
  std::function<std::expected<void, PackError>(std::optional<std::uint64_t> total)> on_head;
  std::function<std::expected<void, PackError>(std::string_view chunk)> on_chunk;
  // Optional, once before on_head: the reply's status, for a caller that words its own refusal.
  std::function<std::expected<void, PackError>(long status)> on_status;
};

std::expected<void, PackError> http_get(const std::string& url, const DownloadLimits& limits,
                                        const DownloadHandlers& handlers);

// Running SHA-256 of a download, written as 64 lower-case hexadecimal characters.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string finish_hex();

 private:
  void* ctx_;
};

std::string sha256_hex(std::string_view bytes);

}  // namespace velmora::language_pack
