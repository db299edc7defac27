#include "velmora/cloud-sync/offline_error.hpp"

#include <array>
#include <string>

namespace velmora::cloud_sync {

namespace {

constexpr std::array<std::string_view, 10> kOfflinePhrases = {
    "no such host",
    "network is unreachable",
    "connection refused",
    "dial tcp",
    "temporary failure in name resolution",
    "i/o timeout",
    "context deadline exceeded",
    "tls handshake timeout",
    "no route to host",
    "connection reset by peer",
};

// Lower-cased as far as the phrases can tell: ASCII letters, and the Kelvin sign U+212A, whose
// lower case is the ASCII "k". Every other character keeps its bytes: its full lower case holds
// no ASCII letter a phrase could match (U+0130 lowers to "i" followed by a combining dot, which
// no phrase has).
std::string lower_for_phrases(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool is_offline_error(std::string_view text) {
  if (text.empty()) return false;
  const std::string lower = lower_for_phrases(text);
  for (std::string_view phrase : kOfflinePhrases) {
    if (lower.find(phrase) != std::string::npos) return true;
  }
  return false;
}

}  // namespace velmora::cloud_sync
