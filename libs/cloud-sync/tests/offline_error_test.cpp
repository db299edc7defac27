/*
 * Runs is_offline_error over a table of messages with the expected verdict for each, covering
 * phrases inside longer text, mixed case and unrelated failures.
 */
#include "velmora/cloud-sync/offline_error.hpp"

#include <gtest/gtest.h>

namespace velmora::cloud_sync {
namespace {

TEST(IsOfflineError, PhrasesInAnyCase) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"dial tcp: lookup www.googleapis.com: no such host", true},
      {"Post \"https://x\": CONNECTION REFUSED", true},
      {"read: Connection Reset By Peer", true},
      {"connect: network is unreachable", true},
      {"NETWORK IS UNREACHABLE", true},
      {"NETWOR\u212A IS UNREACHABLE", true},  // the Kelvin sign lowers to "k"
      {"Temporary failure in name resolution", true},
      {"net/http: TLS handshake timeout", true},
      {"i/o timeout", true},
      {"context deadline exceeded", true},
      {"no route to host", true},
      {"permission denied", false},
      {"directory not found", false},
      {"", false},
      {"dİal tcp", false},
  };
  for (const auto& [text, offline] : cases) EXPECT_EQ(is_offline_error(text), offline) << text;
}

}  // namespace
}  // namespace velmora::cloud_sync
