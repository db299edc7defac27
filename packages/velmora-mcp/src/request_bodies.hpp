// The request records of the routes and the HTTP layer's rejections of unreadable requests
// (plain text, the texts agents' bridges already know).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "velmora/util-io/json.hpp"

namespace velmora::velmora_mcp {

struct Rejection {
  unsigned status = 400;
  std::string text;
};

struct HelloRequest {
  std::string client;
};
struct CallRequest {
  std::string session;
  std::string tool;
  util_io::json::Value args;  // null when missing
};
struct SessionRequest {
  std::string session;
};

// application/json, with or without parameters, or another application/…+json type.
bool is_json_content_type(std::string_view value);
Rejection unsupported_media_type();
Rejection body_too_large();

// Through the strict reader, which bounds nesting depth ("recursion limit exceeded").
std::expected<util_io::json::Value, Rejection> parse_json_body(std::string_view body);

std::expected<HelloRequest, Rejection> read_hello_request(const util_io::json::Value& body);
std::expected<CallRequest, Rejection> read_call_request(const util_io::json::Value& body);
std::expected<SessionRequest, Rejection> read_session_request(const util_io::json::Value& body);
// The form-URL-encoded query of GET /v1/events: `session` exactly once.
std::expected<SessionRequest, Rejection> read_events_query(std::string_view query);

}  // namespace velmora::velmora_mcp
