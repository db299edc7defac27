/*
 * Turns the raw parts of a request into the records the routes work on, or into a plain-text
 * Rejection with an HTTP status. For a JSON route the server checks the content type, then calls
 * parse_json_body, then the reader of that route's record; the events route reads its query string
 * instead. Text that is not JSON gives 400, JSON of the wrong shape 422, and a bad query 400.
 */
#include "request_bodies.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "velmora/util-io/utf8.hpp"

namespace velmora::velmora_mcp {

namespace json = util_io::json;

namespace {

Rejection unprocessable(const json::Error& e) {
  return Rejection{422, "Failed to deserialize the JSON body into the target type: " + e.message()};
}

Rejection bad_query(std::string_view detail) {
  return Rejection{400, "Failed to deserialize query string: " + std::string(detail)};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: "+" is a space, "%XY" a byte; a malformed escape stays as written.
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each escape is decoded once and then skipped: "%2B" gives 2 * 16 + 11 = 43, a plus that is not
  // turned into a space. "%4" at the end has too few digits and is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Compares only the part before ';', trimmed and in lower case, so " Application/JSON;
// charset=utf-8" is accepted.
bool is_json_content_type(std::string_view value) {
  std::string essence(value.substr(0, value.find(';')));
  while (!essence.empty() && (essence.back() == ' ' || essence.back() == '\t')) essence.pop_back();
  std::size_t start = essence.find_first_not_of(" \t");
  essence = start == std::string::npos ? std::string() : essence.substr(start);
  std::transform(essence.begin(), essence.end(), essence.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (essence == "application/json") return true;
  constexpr std::string_view kApplication = "application/";
  // The 5 is the length of "+json": "application/problem+json" passes, while "application/+json",
  // with nothing before the suffix, does not.
  return essence.starts_with(kApplication) && essence.size() > kApplication.size() + 5 && essence.ends_with("+json");
}

Rejection unsupported_media_type() {
  return Rejection{415, "Expected request with `Content-Type: application/json`"};
}

Rejection body_too_large() { return Rejection{413, "Failed to buffer the request body: length limit exceeded"}; }

std::expected<json::Value, Rejection> parse_json_body(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(Rejection{400, "Failed to parse the request body as JSON: " + value.error().message()});
  return std::move(*value);
}

std::expected<HelloRequest, Rejection> read_hello_request(const json::Value& body) {
  HelloRequest r;
  auto read = json::read_object(
      body, "struct HelloRequest",
      {json::required("client", [&](const json::Value& v) { return json::assign(r.client, json::get_string(v)); })});
  if (!read) return std::unexpected(unprocessable(read.error()));
  return r;
}

// Only `args` may be left out. Any JSON value is taken for it here, without a look at the tool's
// input schema.
std::expected<CallRequest, Rejection> read_call_request(const json::Value& body) {
  CallRequest r;
  auto read = json::read_object(
      body, "struct CallRequest",
      {json::required("session", [&](const json::Value& v) { return json::assign(r.session, json::get_string(v)); }),
       json::required("tool", [&](const json::Value& v) { return json::assign(r.tool, json::get_string(v)); }),
       json::optional("args", [&](const json::Value& v) -> json::Status {
         r.args = v.normalized();
         return {};
       })});
  if (!read) return std::unexpected(unprocessable(read.error()));
  return r;
}

std::expected<SessionRequest, Rejection> read_session_request(const json::Value& body) {
  SessionRequest r;
  auto read = json::read_object(
      body, "struct SessionRequest",
      {json::required("session", [&](const json::Value& v) { return json::assign(r.session, json::get_string(v)); })});
  if (!read) return std::unexpected(unprocessable(read.error()));
  return r;
}

// Cuts one pair after another off the front of `query`. A bare "session" without '=' gives an
// empty id, which is left for the session lookup to refuse.
std::expected<SessionRequest, Rejection> read_events_query(std::string_view query) {
  std::optional<std::string> session;
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    // The extra 1 drops the '&' too. The last pair has none, so min keeps the cut inside the view:
    // with "a=1" left, 4 becomes 3.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (pair.empty()) continue;
    std::size_t eq = pair.find('=');
    // Keys are compared after decoding, so "s%65ssion" is `session` as well and counts as a
    // duplicate. Unknown keys are passed over before their value is checked for UTF-8.
    std::string key = form_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (key != "session") continue;
    if (session) return std::unexpected(bad_query("duplicate field `session`"));
    if (!util_io::is_valid_utf8(value)) return std::unexpected(bad_query("invalid UTF-8 in `session`"));
    session = std::move(value);
  }
  if (!session) return std::unexpected(bad_query("missing field `session`"));
  return SessionRequest{std::move(*session)};
}

}  // namespace velmora::velmora_mcp
