/*
 * Sends hello requests with varied headers to a running endpoint and compares status, body and
 * content type with exact expected values. One table breaks a single header or two per request.
 * Plain requests afterwards compare what the guard answers with what routing answers once the
 * headers are good. The last test calls the protocol number parser directly, without an endpoint.
 */
#include <gtest/gtest.h>

#include "endpoint_fixture.hpp"
#include "velmora/velmora-mcp/guard.hpp"

namespace velmora::velmora_mcp {
namespace {

using testing::Endpoint;
using testing::http_request;

// Replies are compared with these texts byte for byte, so key order and spacing matter as much as
// the wording.
const std::string kOrigin = R"({"error":{"kind":"internal","message":"requests from web pages are not accepted"}})";
const std::string kHost = R"({"error":{"kind":"internal","message":"unexpected Host"}})";
const std::string kAuth = R"({"error":{"kind":"internal","message":"authentication failed"}})";
const std::string kProtocol =
    R"({"error":{"kind":"protocol_mismatch","message":"This version of the Velmora MCP bridge is not supported by the running Velmora. Update the MCP module in Velmora (Settings → Modules)."}})";

TEST_F(Endpoint, guard_refuses_each_failing_header_with_its_status_and_message_in_order) {
  start();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port);
  const std::string auth = "Authorization: Bearer " + token;
  const std::string proto = "x-velmora-mcp-protocol: 1";
  const std::string p = std::to_string(port);
  struct Case {
    std::vector<std::string> headers;
    unsigned status;
    std::string body;
  };
  // Most rows break one header. The row with a token ending in "x" and protocol 2 breaks two, and
  // its 401 shows that the token is checked before the protocol. That token keeps its 64
  // characters, so the refusal can't come from its length.
  const Case cases[] = {
      {{host, auth, proto, "Origin: http://127.0.0.1"}, 403, kOrigin},  // a valid token does not help
      {{host, auth, proto, "Origin:"}, 403, kOrigin},
      {{auth, proto}, 403, kHost},
      {{"Host: LOCALHOST:" + p, auth, proto}, 403, kHost},
      {{"Host: 127.0.0.1", auth, proto}, 403, kHost},
      {{"Host: [::1]:" + p, auth, proto}, 403, kHost},
      {{"Host: 127.0.0.1:" + std::to_string(port == 1 ? 2 : port - 1), auth, proto}, 403, kHost},
      {{"Host: evil.example:" + p, auth, proto}, 403, kHost},
      {{host, proto}, 401, kAuth},
      {{host, "Authorization: Bearer " + std::string(64, '0'), proto}, 401, kAuth},
      {{host, "Authorization: bearer " + token, proto}, 401, kAuth},
      {{host, "Authorization: Bearer  " + token, proto}, 401, kAuth},
      {{host, "Authorization: Bearer " + token.substr(1), proto}, 401, kAuth},
      {{host, "Authorization: Bearer " + token.substr(0, 63) + "x", "x-velmora-mcp-protocol: 2"}, 401, kAuth},
      {{host, auth}, 426, kProtocol},
      {{host, auth, "x-velmora-mcp-protocol: 2"}, 426, kProtocol},
      {{host, auth, "x-velmora-mcp-protocol: 1.0"}, 426, kProtocol},
      {{"Host: localhost:" + p, auth, "x-velmora-mcp-protocol: -1"}, 426, kProtocol},
  };
  for (const auto& c : cases) {
    // The body is a valid hello, so a refusal can come from the headers alone.
    auto reply = http_request(port, "POST", "/v1/hello", c.headers, R"({"client":"x"})");
    EXPECT_EQ(reply.status, c.status) << c.headers.back();
    EXPECT_EQ(reply.body, c.body) << c.headers.back();
    EXPECT_EQ(reply.content_type, "application/json");
  }
  EXPECT_TRUE(sessions->lock_ignoring_poison()->empty());  // nothing refused changed state

  // The guard runs before routing: without the token an unknown path and a wrong method are 401.
  EXPECT_EQ(http_request(port, "GET", "/nowhere", {host, proto}).status, 401u);
  EXPECT_EQ(http_request(port, "GET", "/v1/hello", {host, proto}).status, 401u);
  // With good headers the same two requests get past the guard and reach routing, which answers
  // 404 and 405.
  EXPECT_EQ(http_request(port, "GET", "/nowhere", good_headers(false)).status, 404u);
  auto wrong_method = http_request(port, "GET", "/v1/hello", good_headers(false));
  EXPECT_EQ(wrong_method.status, 405u);
  EXPECT_EQ(wrong_method.body, "");
}

TEST(ProtocolNumber, accepts_a_plus_sign_and_leading_zeros_only) {
  struct Case {
    const char* value;
    std::optional<unsigned long> number;
  };
  // 4294967295 is 2^32 - 1, the largest value accepted; one more gives no number instead of
  // wrapping to 0. "-1" must not wrap to a large value either. A space, letter or dot makes the
  // whole text invalid, with no partial result such as 1 from "1a".
  const Case cases[] = {{"1", 1},          {"+1", 1},          {"01", 1},           {"4294967295", 4294967295ul},
                        {"4294967296", {}}, {"", {}},           {"+", {}},           {"-", {}},
                        {"-1", {}},         {"1a", {}},         {" 1", {}},          {"1.0", {}}};
  for (const auto& c : cases) EXPECT_EQ(parse_protocol_number(c.value), c.number) << c.value;
}

}  // namespace
}  // namespace velmora::velmora_mcp
