/*
 * Translates the assistant's requests into calls of the language pack's HTTP client, and that
 * client's failures back into the assistant's own texts. http_stream passes chunks to a callback,
 * http_send collects a bounded body; both share call_of and failure. The HTTP status is handed on
 * unjudged, so callers must check it themselves.
 */
#include "velmora/assistant/http.hpp"

#include <fmt/format.h>

#include "velmora/language-pack/http_call.hpp"

namespace velmora::assistant {

namespace {

namespace lp = language_pack;

lp::HttpCall call_of(const HttpRequest& request) {
  lp::HttpCall call;
  call.method = request.method;
  call.url = request.url;
  // The content type is set only along with a body; an empty string still counts as one, only
  // nullopt means none.
  if (request.json_body) {
    call.body = *request.json_body;
    call.content_type = "application/json";
  }
  call.timeout = request.total;
  call.idle = request.idle;
  call.allow_https = true;  // the server's address is a setting
  return call;
}

// The limits are quoted from the request and max_body, so they must be the same values the call
// was made with.
AssistantError failure(const lp::HttpCallError& error, const HttpRequest& request, std::size_t max_body) {
  using Kind = lp::HttpCallError::Kind;
  switch (error.kind) {
    case Kind::timed_out: return AssistantError::http(fmt::format("request timed out after {}", duration_text(request.total)));
    case Kind::idle: return AssistantError::http(fmt::format("no data received for {}", duration_text(request.idle)));
    case Kind::too_large: return AssistantError::http(fmt::format("response larger than {} bytes", max_body));
    // A transport failure has no limit to quote, so it falls through to the client's own text.
    case Kind::transport: break;
  }
  return AssistantError::http(error.text);
}

}  // namespace

std::string duration_text(std::chrono::milliseconds d) {
  // 3000 ms gives "3 s", 1500 ms gives "1500 ms" and 0 gives "0 s".
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

std::expected<StreamOutcome, AssistantError> http_stream(const HttpRequest& request,
                                                         const std::function<bool(std::string_view)>& on_chunk) {
  lp::HttpCall call = call_of(request);
  call.on_chunk = on_chunk;
  auto reply = lp::http_request(call);
  if (!reply) return std::unexpected(failure(reply.error(), request, 0));
  // A transfer the callback ended comes back as a value with `stopped` set, so callers must look
  // at it before taking the body as complete.
  return StreamOutcome{reply->status, reply->stopped};
}

std::expected<HttpResponse, AssistantError> http_send(const HttpRequest& request, std::size_t max_body) {
  lp::HttpCall call = call_of(request);
  call.max_reply = max_body;
  auto reply = lp::http_request(call);
  if (!reply) return std::unexpected(failure(reply.error(), request, max_body));
  return HttpResponse{reply->status, std::move(reply->body)};
}

}  // namespace velmora::assistant
