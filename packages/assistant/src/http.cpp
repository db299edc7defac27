#include "velmora/assistant/http.hpp"

#include <curl/curl.h>

#include <mutex>

#include <fmt/format.h>

namespace velmora::assistant {

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
  CURL* curl = nullptr;
  const HttpRequest* request = nullptr;
  const std::function<void(std::optional<std::uint64_t>)>* on_length = nullptr;
  bool head_done = false;
  const std::function<bool(std::string_view)>* on_chunk = nullptr;
  Clock::time_point last_byte = Clock::now();
  bool stopped = false;
  bool idle_expired = false;
};

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.last_byte = Clock::now();
  if (!t.head_done) {
    t.head_done = true;
    curl_off_t length = -1;
    std::optional<std::uint64_t> total;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      total = static_cast<std::uint64_t>(length);
    }
    if (*t.on_length) (*t.on_length)(total);
  }
  if (!(*t.on_chunk)(std::string_view(data, n))) {
    t.stopped = true;
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.request->idle.count() > 0 && Clock::now() - t.last_byte > t.request->idle) {
    t.idle_expired = true;
    return 1;
  }
  return 0;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<StreamOutcome, AssistantError> http_stream(
    const HttpRequest& request, const std::function<bool(std::string_view)>& on_chunk,
    const std::function<void(std::optional<std::uint64_t>)>& on_length) {
  global_init();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(AssistantError::http("could not start a transfer"));
  Transfer t;
  t.curl = curl;
  t.on_length = &on_length;
  t.request = &request;
  t.on_chunk = &on_chunk;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, request.fail_on_status ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(request.total.count(), 10'000)));
  if (request.json_body) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.json_body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
  }
  if (request.method != "GET" && request.method != "POST") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET" && !request.json_body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (t.stopped) return StreamOutcome{status, true};
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    return std::unexpected(AssistantError::http(fmt::format("server answered status {}", status)));
  }
  if (t.idle_expired) {
    return std::unexpected(AssistantError::http(fmt::format("no data received for {}", duration_text(request.idle))));
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    return std::unexpected(AssistantError::http(fmt::format("request timed out after {}", duration_text(request.total))));
  }
  if (code != CURLE_OK) {
    return std::unexpected(AssistantError::http(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  }
  return StreamOutcome{status, false};
}

std::expected<HttpResponse, AssistantError> http_send(const HttpRequest& request, std::size_t max_body) {
  HttpResponse response;
  bool too_large = false;
  auto outcome = http_stream(request, [&](std::string_view chunk) {
    if (response.body.size() + chunk.size() > max_body) {
      too_large = true;
      return false;
    }
    response.body.append(chunk);
    return true;
  });
  if (!outcome) return std::unexpected(outcome.error());
  if (too_large) return std::unexpected(AssistantError::http(fmt::format("response larger than {} bytes", max_body)));
  response.status = outcome->status;
  return response;
}

}  // namespace velmora::assistant
