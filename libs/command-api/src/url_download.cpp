/*
 * Downloads a web address into memory with libcurl, bounded by a byte cap and a time limit. curl
 * runs the transfer and calls on_header, which judges an answer before its body, and on_body,
 * which collects the bytes and watches the cap. Both work on one Transfer passed as curl's user
 * pointer, so it must stay in place until curl_easy_perform returns. A callback that stops the
 * transfer first stores the reason in it, and download_url reports that reason ahead of curl's own
 * error.
 */
#include "velmora/command-api/url_download.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <strings.h>

#include <map>
#include <string_view>
#include <memory>
#include <optional>

namespace velmora::command_api {

namespace {

struct Transfer {
  CURL* curl = nullptr;
  // The largest body accepted, in bytes; a body of exactly this size still passes.
  std::uint64_t cap = 0;
  std::vector<std::uint8_t> body;
  bool location = false;      // the current answer names another address
  bool body_started = false;  // the final answer's headers are in: what fails now fails reading
  // Set by a callback just before it aborts. Without it the caller would see only curl's general
  // write error.
  std::optional<CommandError> refusal;
};

CommandError too_large(std::uint64_t bytes, std::uint64_t cap) {
  return CommandError::invalid_input(fmt::format("file too large ({} bytes, max {})", bytes, cap));
}

// At the blank line that ends each answer's headers: a redirect goes on (curl follows it),
// anything else is judged here, before any of its body is read.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* raw) {
  // curl hands over one header line per call, without a terminating zero, so the view is bounded
  // by the byte count.
  auto& t = *static_cast<Transfer*>(raw);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) t.location = false;  // each answer's headers begin anew
  // Header names are case-insensitive, and HTTP/2 sends them in lower case, hence strncasecmp.
  if (line.size() > 9 && strncasecmp(line.data(), "location:", 9) == 0) t.location = true;
  // The verdict waits for the blank line because Location and Content-Length may come anywhere
  // among the headers.
  if (line != "\r\n" && line != "\n") return n;
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // A 3xx without Location, such as 304, has nowhere to go and falls through to the refusal below.
  if (status >= 300 && status < 400 && t.location) return n;  // curl follows it
  if (status < 200) return n;  // an interim answer
  if (status < 200 || status > 299) {
    t.refusal = CommandError::internal(fmt::format("download failed: HTTP {} {}", status, http_reason_phrase(status)));
    // Returning a count other than n makes curl abort the transfer.
    return 0;
  }
  // curl reports -1 when the server announces no length; the cap is then enforced by on_body
  // alone. With a cap of 100, an announced 100 goes on and 101 is refused.
  curl_off_t announced = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && static_cast<std::uint64_t>(announced) > t.cap) {
    t.refusal = too_large(static_cast<std::uint64_t>(announced), t.cap);
    return 0;
  }
  t.body_started = true;
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* raw) {
  auto& t = *static_cast<Transfer*>(raw);
  const std::size_t n = size * count;
  t.body.insert(t.body.end(), data, data + n);
  // Checked after the append, so the buffer can exceed the cap by at most one chunk. With a cap of
  // 100, chunks of 60 and 50 bytes give 110 and the transfer stops; the message names the bytes
  // received so far, not the file's full size.
  if (t.body.size() > t.cap) {
    t.refusal = too_large(t.body.size(), t.cap);
    t.body = {};
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, CommandError> download_url(const std::string& url, std::uint64_t cap,
                                                                    std::chrono::milliseconds limit) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(CommandError::internal("could not build HTTP client: curl_easy_init failed"));
  Transfer t;
  t.curl = curl.get();
  t.cap = cap;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(t.curl, CURLOPT_URL, url.c_str());
  // Only the web: no file://, no other scheme, neither asked for nor reached by a redirect.
  curl_easy_setopt(t.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(t.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(t.curl, CURLOPT_FOLLOWLOCATION, 1L);
  // An eleventh redirect makes curl fail, which is reported below as a failed download.
  curl_easy_setopt(t.curl, CURLOPT_MAXREDIRS, 10L);
  // The limit covers the whole transfer, redirects included. curl takes 0 as no limit.
  curl_easy_setopt(t.curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // Keeps curl from using signals for timeouts, which would be a hazard in a program with several
  // threads.
  curl_easy_setopt(t.curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(t.curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(t.curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(t.curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(t.curl, CURLOPT_WRITEDATA, &t);
  const CURLcode done = curl_easy_perform(t.curl);
  // Comes before the check of the curl code, because a refusal also makes curl_easy_perform fail
  // and the stored reason is the more exact one.
  if (t.refusal) return std::unexpected(std::move(*t.refusal));
  if (done != CURLE_OK) {
    // curl may leave the buffer empty, in which case the general text for the code is used.
    const std::string why = error[0] != '\0' ? error : curl_easy_strerror(done);
    if (t.body_started) return std::unexpected(CommandError::internal("download failed while reading body: " + why));
    return std::unexpected(CommandError::internal("download failed: " + why));
  }
  long status = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
  // A redirect passed by on_header but not followed by curl, for example one with an empty
  // Location, ends with CURLE_OK and a 3xx status. This check turns it into an error.
  if (status < 200 || status > 299) {
    return std::unexpected(
        CommandError::internal(fmt::format("download failed: HTTP {} {}", status, http_reason_phrase(status))));
  }
  return std::move(t.body);
}

std::string http_reason_phrase(long status) {
  // Built once, on the first call, and only read afterwards. The text depends on the number alone,
  // not on what the server sent.
  static const std::map<long, const char*> phrases{
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
      {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non Authoritative Information"},
      {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"},
      {208, "Already Reported"}, {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"},
      {302, "Found"}, {303, "See Other"}, {304, "Not Modified"}, {305, "Use Proxy"},
      {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
      {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
      {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"},
      {423, "Locked"}, {424, "Failed Dependency"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"}, {508, "Loop Detected"},
      {510, "Not Extended"}, {511, "Network Authentication Required"}};
  const auto it = phrases.find(status);
  // Codes outside the table, such as 299 or 599, get the placeholder, so callers always have text
  // to print.
  return it != phrases.end() ? it->second : "<unknown status code>";
}

}  // namespace velmora::command_api
