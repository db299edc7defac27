/*
 * Performs one libcurl request and answers its status with the body, or feeds the body to the
 * caller's callback. http_request sets up the handle and a Sink on its stack; the write and
 * progress callbacks fill the Sink and raise a flag when they end the transfer. After the perform
 * call those flags, read before libcurl's own code, decide the kind of answer. http_call is the
 * same request with the error reduced to its text.
 */
#include "velmora/language-pack/http_call.hpp"

#include <curl/curl.h>

#include <mutex>

namespace velmora::language_pack {

namespace {

using Clock = std::chrono::steady_clock;

// Shared by http_request and both callbacks for one request. Each flag records why a callback cut
// the transfer short, which libcurl's result code alone does not tell.
struct Sink {
  const HttpCall* call = nullptr;
  std::string body;
  bool over = false;
  bool stopped = false;
  bool idle_expired = false;
  Clock::time_point last_byte = Clock::now();
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& s = *static_cast<Sink*>(user);
  const size_t n = size * count;
  s.last_byte = Clock::now();
  // Streaming bypasses both the body and max_reply, so a long transfer is bounded only by the
  // timeout and the idle limit.
  if (s.call->on_chunk) {
    if (!s.call->on_chunk(std::string_view(data, n))) {
      s.stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return n;
  }
  // The whole chunk is refused when it would pass the limit; a body of exactly max_reply bytes is
  // still accepted.
  if (s.body.size() + n > s.call->max_reply) {
    s.over = true;
    return CURL_WRITEFUNC_ERROR;
  }
  s.body.append(data, n);
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& s = *static_cast<Sink*>(user);
  if (s.call->idle.count() > 0 && Clock::now() - s.last_byte > s.call->idle) {
    s.idle_expired = true;
    return 1;
  }
  return 0;
}

}  // namespace

std::expected<HttpReply, HttpCallError> http_request(const HttpCall& call) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  using Kind = HttpCallError::Kind;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(HttpCallError{Kind::transport, "could not start a transfer"});
  Sink sink;
  sink.call = &call;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, call.allow_https ? "http,https" : "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // a local service is never reached through a proxy
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // This bounds the whole request, streaming included; libcurl reads 0 as no limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (call.idle.count() > 0) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
  }
  const bool with_body = call.method == "POST" || (call.method == "DELETE" && !call.body.empty());
  // Replaces only the method word of the request. Without a body the rest is set up as a GET, with
  // one as a POST.
  if (call.method == "DELETE") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
  if (with_body) {
    if (call.method == "POST") curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so call.body must stay unchanged until the
    // transfer ends. The explicit size below lets a body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    if (!call.content_type.empty()) headers = curl_slist_append(headers, ("Content-Type: " + call.content_type).c_str());
    // A header name with no value removes the header: libcurl then sends the body at once instead
    // of possibly waiting for a "100 Continue".
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  if (!call.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, call.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, call.password.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  std::expected<HttpReply, HttpCallError> result;
  // A stop asked for by on_chunk is a success, though libcurl reports a write error for it; hence
  // it is tested before the code.
  if (sink.stopped) {
    result = HttpReply{status, {}, true};
  } else if (sink.over) {
    result = std::unexpected(HttpCallError{Kind::too_large, "reply larger than " + std::to_string(call.max_reply) + " bytes"});
  } else if (sink.idle_expired) {
    result = std::unexpected(HttpCallError{Kind::idle, "no data received"});
  } else if (code != CURLE_OK) {
    const Kind kind = code == CURLE_OPERATION_TIMEDOUT ? Kind::timed_out : Kind::transport;
    result = std::unexpected(HttpCallError{kind, error_text[0] != '\0' ? error_text : curl_easy_strerror(code)});
  } else {
    // An HTTP error status lands here too: a 404 or 500 is a reply, and the caller must look at
    // status.
    result = HttpReply{status, std::move(sink.body), false};
  }
  // The handle refers to this list during the transfer, so it is freed only after the perform
  // call.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

std::expected<HttpReply, std::string> http_call(const HttpCall& call) {
  auto reply = http_request(call);
  if (!reply) return std::unexpected(std::move(reply.error().text));
  return std::move(*reply);
}

}  // namespace velmora::language_pack
