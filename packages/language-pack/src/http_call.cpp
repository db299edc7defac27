#include "velmora/language-pack/http_call.hpp"

#include <curl/curl.h>

#include <mutex>

namespace velmora::language_pack {

namespace {

struct Sink {
  std::string body;
  std::uint64_t cap = 0;
  bool over = false;
};

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& s = *static_cast<Sink*>(user);
  const size_t n = size * count;
  if (s.body.size() + n > s.cap) {
    s.over = true;
    return CURL_WRITEFUNC_ERROR;
  }
  s.body.append(data, n);
  return n;
}

}  // namespace

std::expected<HttpReply, std::string> http_call(const HttpCall& call) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(std::string("could not start a transfer"));
  Sink sink;
  sink.cap = call.max_reply;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");  // a local service is never reached through a proxy
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(call.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (call.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    if (!call.content_type.empty()) headers = curl_slist_append(headers, ("Content-Type: " + call.content_type).c_str());
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  if (!call.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_USERNAME, call.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, call.password.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  std::expected<HttpReply, std::string> result;
  if (sink.over) {
    result = std::unexpected("reply larger than " + std::to_string(call.max_reply) + " bytes");
  } else if (code != CURLE_OK) {
    result = std::unexpected(std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  } else {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    result = HttpReply{status, std::move(sink.body)};
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return result;
}

}  // namespace velmora::language_pack
