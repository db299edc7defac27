#include "endpoint_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "velmora/velmora-mcp/guard.hpp"

namespace velmora::velmora_mcp_bridge {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace json = util_io::json;

namespace {

constexpr const char* kNotRunning =
    "Velmora is not running, or its agent access is switched off. Ask the writer to start Velmora and "
    "turn on the MCP endpoint in Settings.";

std::string compact(const Value& v) {
  auto text = json::to_string(v, json::Style::compact);
  return text ? *text : std::string("null");
}

std::string object_with(std::initializer_list<std::pair<std::string_view, std::string_view>> members) {
  std::string out;
  json::Writer w(out, json::Style::compact);
  w.begin_object();
  for (const auto& [k, v] : members) {
    w.key(k);
    w.string(v);
  }
  w.end_object();
  return out;
}

// Returns a pointer into the object, valid only as long as the object lives; with duplicate keys
// the first one wins.
const Value* member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& m : object.members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

}  // namespace

// A body that is not JSON, or has no string at error.message, comes back unchanged, so the reader
// still sees what the endpoint sent.
std::string error_message(const std::string& body) {
  auto value = json::parse(body);
  if (value) {
    if (const Value* error = member(*value, "error")) {
      if (const Value* message = member(*error, "message"); message && message->is_string()) return message->as_string();
    }
  }
  return body;
}

// The name is sent with the next hello; a session already open keeps the name it was opened with.
void EndpointClient::set_client(std::string client) {
  std::lock_guard lock(mutex_);
  client_ = std::move(client);
}

// The kind of failure tells callers how far the exchange got: with no_endpoint and refused no
// request was written, while after transport the endpoint may have received it.
std::expected<HttpAnswer, Unreachable> EndpointClient::send(const std::string& method, const std::string& target,
                                                            const std::string& body, std::chrono::milliseconds timeout) {
  velmora_mcp::EndpointRecord record;
  {
    std::lock_guard lock(mutex_);
    if (!record_) {
      auto read = velmora_mcp::read_endpoint_record(endpoint_file_);
      if (!read) return std::unexpected(Unreachable{Unreachable::Kind::no_endpoint, read.error()});
      record_ = *read;
    }
    // Works on a copy, so another thread can forget the record while this exchange is under way.
    record = *record_;
  }
  // One deadline for the whole exchange. Socket time-outs would not do: a blocking read of the
  // socket layer goes back to waiting, without limit, when the time-out ends a receive.
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(timeout);
  beast::error_code ec;
  // An io_context that has run out of work stays stopped until restarted; without the restart the
  // next run would return at once and ec would keep the previous step's result. Each run blocks
  // until the handler is done, so the handlers may refer to locals.
  const auto run = [&io] {
    io.restart();
    io.run();
  };
  stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), record.port),
                       [&ec](beast::error_code e) { ec = e; });
  run();
  // A connect that times out counts as transport, so it ends a tool call, where other connect
  // errors lead to another attempt.
  if (ec == beast::error::timeout) return std::unexpected(Unreachable{Unreachable::Kind::transport, ec.message()});
  if (ec) return std::unexpected(Unreachable{Unreachable::Kind::refused, ec.message()});

  http::request<http::string_body> req{method == "GET" ? http::verb::get : http::verb::post, target, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(record.port));
  req.set(http::field::authorization, "Bearer " + record.token);
  req.set(velmora_mcp::kProtocolHeader, "1");
  req.set(http::field::connection, "close");
  if (method != "GET") {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  // Sets the content length from the body, so it must come after the body is filled in.
  req.prepare_payload();
  http::async_write(stream, req, [&ec](beast::error_code e, std::size_t) { ec = e; });
  run();
  if (ec) return std::unexpected(Unreachable{Unreachable::Kind::transport, ec.message()});
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxAnswerBytes);
  http::async_read(stream, buffer, parser, [&ec](beast::error_code e, std::size_t) { ec = e; });
  run();
  // A peer that closes before answering leaves an empty parser, whose default reads as 200.
  if (ec == http::error::end_of_stream || (!ec && !parser.is_done())) {
    return std::unexpected(Unreachable{Unreachable::Kind::transport, "the endpoint closed the connection without an answer"});
  }
  if (ec == http::error::body_limit) {
    return std::unexpected(Unreachable{Unreachable::Kind::transport, "the endpoint's answer is larger than " + std::to_string(kMaxAnswerBytes >> 20) + " MiB"});
  }
  if (ec) return std::unexpected(Unreachable{Unreachable::Kind::transport, ec.message()});
  return HttpAnswer{parser.get().result_int(), parser.get().body()};
}

void EndpointClient::forget_endpoint() {
  std::lock_guard lock(mutex_);
  record_.reset();
  session_.reset();
}

void EndpointClient::forget_session(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (session_ == id) session_.reset();
}

std::expected<std::string, std::string> EndpointClient::session() {
  // A second thread without a session waits here during the first one's hello, then finds session_
  // set and returns it instead of opening another.
  std::lock_guard hello(hello_mutex_);
  std::string client;
  {
    std::lock_guard lock(mutex_);
    if (session_) return *session_;
    client = client_;
  }
  // A stale endpoint file is read again once: the application may have restarted meanwhile.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto answer = send("POST", "/v1/hello", object_with({{"client", client}}), timeouts_.hello);
    if (!answer) {
      if (answer.error().kind == Unreachable::Kind::no_endpoint) return std::unexpected(std::string(kNotRunning));
      // Forgetting the record makes the next attempt read the file again. Any failed exchange gets
      // this one repeat, time-outs included, so with the default 15 s a hello can take about 30 s.
      forget_endpoint();
      if (attempt == 1) return std::unexpected(std::string(kNotRunning));
      continue;
    }
    if (answer->status == 401) {
      forget_endpoint();
      if (attempt == 1) return std::unexpected(error_message(answer->body));
      continue;
    }
    if (answer->status != 200) return std::unexpected(error_message(answer->body));
    auto value = json::parse(answer->body);
    const Value* id = value ? member(*value, "session") : nullptr;
    if (id == nullptr || !id->is_string()) return std::unexpected("unexpected hello answer: " + answer->body);
    std::lock_guard lock(mutex_);
    session_ = id->as_string();
    return *session_;
  }
  return std::unexpected(std::string(kNotRunning));
}

// Makes up to three attempts, building the body anew each time because the session id may have
// changed. Only failures that call for a new session or a new endpoint record lead to another
// attempt.
ToolAnswer EndpointClient::call_tool(const std::string& tool, const Value& args) {
  std::string last_error = kNotRunning;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto id = session();
    if (!id) return ToolAnswer{true, id.error()};
    std::string body;
    json::Writer w(body, json::Style::compact);
    w.begin_object();
    w.key("session");
    w.string(*id);
    w.key("tool");
    w.string(tool);
    w.key("args");
    w.value(args);
    w.end_object();
    auto answer = send("POST", "/v1/call", body, timeouts_.call);
    if (!answer) {
      // The application may already have begun the call, so sending it again could carry out an
      // edit twice.
      if (answer.error().kind == Unreachable::Kind::transport) return ToolAnswer{true, "the call failed: " + answer.error().message};
      forget_endpoint();
      continue;
    }
    // Only the session is unknown here; the record stays, and the next attempt says hello with the
    // same port and token.
    if (answer->status == 404) {
      forget_session(*id);
      continue;
    }
    if (answer->status == 401) {
      // Kept for the end of the loop: three 401 answers in a row return the endpoint's own
      // message, three 404 answers the "not running" text.
      last_error = error_message(answer->body);
      forget_endpoint();
      continue;
    }
    if (answer->status != 200) return ToolAnswer{true, error_message(answer->body)};
    auto value = json::parse(answer->body);
    if (!value) return ToolAnswer{true, "unexpected answer: " + answer->body};
    if (const Value* ok = member(*value, "ok")) return ToolAnswer{false, compact(*ok)};
    if (const Value* error = member(*value, "error")) {
      const Value* message = member(*error, "message");
      return ToolAnswer{true, message && message->is_string() ? message->as_string() : compact(*error)};
    }
    return ToolAnswer{true, "unexpected answer: " + answer->body};
  }
  return ToolAnswer{true, last_error};
}

std::expected<std::vector<std::string>, Unreachable> EndpointClient::poll_events() {
  auto id = session();
  // Every failure to get a session is reported as no_endpoint, whatever its cause; the text
  // carries the difference.
  if (!id) return std::unexpected(Unreachable{Unreachable::Kind::no_endpoint, id.error()});
  // Session ids are hexadecimal: nothing to escape in the query.
  auto answer = send("GET", "/v1/events?session=" + *id, "", timeouts_.poll);
  if (!answer) {
    if (answer.error().kind != Unreachable::Kind::transport) forget_endpoint();
    return std::unexpected(answer.error());
  }
  // An empty list counts as success, so the caller polls again without its pause and that poll
  // opens the new session.
  if (answer->status == 404) {
    forget_session(*id);
    return std::vector<std::string>{};
  }
  if (answer->status == 401) {
    forget_endpoint();
    return std::vector<std::string>{};
  }
  if (answer->status != 200) {
    return std::unexpected(Unreachable{Unreachable::Kind::transport, error_message(answer->body)});
  }
  std::vector<std::string> uris;
  auto value = json::parse(answer->body);
  // An answer that does not parse or has no events array gives an empty list, and events without a
  // string uri are skipped.
  const Value* events = value ? member(*value, "events") : nullptr;
  if (events != nullptr && events->is_array()) {
    for (const auto& event : events->items()) {
      if (const Value* uri = member(event, "uri"); uri && uri->is_string()) uris.push_back(uri->as_string());
    }
  }
  return uris;
}

void EndpointClient::bye() {
  std::optional<std::string> id;
  {
    std::lock_guard lock(mutex_);
    // Taking the id out under the lock means two callers cannot both end the same session. The
    // send comes after the block because it locks mutex_ again, which would deadlock inside it.
    id = std::exchange(session_, std::nullopt);
  }
  if (id) (void)send("POST", "/v1/bye", object_with({{"session", *id}}), timeouts_.hello);
}

}  // namespace velmora::velmora_mcp_bridge
