/*
 * Implements the endpoint test fixture and its blocking HTTP client. SetUp only fills the options,
 * so a test can still change them before it calls start(), which records the port and token that
 * good_headers() puts into requests. The post, get and hello helpers therefore need a started
 * endpoint.
 */
#include "endpoint_fixture.hpp"

#include "velmora/util-io/file_read.hpp"

namespace velmora::velmora_mcp::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::vector<std::string>& headers, const std::string& body) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string request = method + " " + target + " HTTP/1.1\r\n";
  for (const auto& h : headers) request += h + "\r\n";
  // A POST states its length even when the body is empty, as "Content-Length: 0".
  if (!body.empty() || method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "Connection: close\r\n\r\n";
  request += body;
  beast::error_code ec;
  // A write error is not checked: the read below reuses ec, and a reply that was already sent
  // still counts.
  asio::write(socket, asio::buffer(request), ec);  // the server may answer before reading it all
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Lifts Beast's default body limit so that large replies can be read whole.
  parser.body_limit(boost::none);
  http::read(socket, buffer, parser, ec);
  EXPECT_FALSE(ec && ec != http::error::end_of_stream) << ec.message();
  auto& res = parser.get();
  return HttpReply{res.result_int(), res.body(), std::string(res[http::field::content_type])};
}

void Endpoint::SetUp() {
  options.data_dir = data.path();
  options.executor = pool.get_executor();
  options.host = host;
  options.sessions = sessions;
  options.clock = clock;
  options.preferred_port = 0;
  options.timings.long_poll = std::chrono::milliseconds(300);
  options.timings.sweep_period = std::chrono::milliseconds(20);
}

void Endpoint::TearDown() {
  // Stopping comes first because join() blocks until the pool has no outstanding work.
  stop();
  pool.join();
}

void Endpoint::start() {
  auto started = start_endpoint(slot, options);
  // An ASSERT here returns from start() only; the calling test carries on with the failure
  // recorded.
  ASSERT_TRUE(started) << started.error();
  port = started->port;
  auto t = util_io::read_file_bytes(token_path(data.path()));
  ASSERT_TRUE(t);
  token = *t;
}

bool Endpoint::stop() { return stop_endpoint(slot, data.path()); }

std::vector<std::string> Endpoint::good_headers(bool json_body) const {
  std::vector<std::string> h = {"Host: 127.0.0.1:" + std::to_string(port), "Authorization: Bearer " + token,
                                "x-velmora-mcp-protocol: 1"};
  if (json_body) h.push_back("Content-Type: application/json");
  return h;
}

HttpReply Endpoint::post(const std::string& path, const std::string& body) const {
  return http_request(port, "POST", path, good_headers(), body);
}

HttpReply Endpoint::get(const std::string& target) const { return http_request(port, "GET", target, good_headers(false)); }

std::string Endpoint::hello(const std::string& client) const {
  // The client name is pasted into the JSON unescaped, so it must not contain quotes or
  // backslashes.
  HttpReply r = post("/v1/hello", R"({"client":")" + client + R"("})");
  EXPECT_EQ(r.status, 200u) << r.body;
  // {"session":"<32 hex>"}
  return r.body.size() == 46 ? r.body.substr(12, 32) : std::string();
}

}  // namespace velmora::velmora_mcp::testing
