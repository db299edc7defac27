/*
 * Runs a GET through libcurl, handing the reply to the caller's handlers as it arrives, and wraps
 * OpenSSL's SHA-256 for hashing bytes piece by piece. http_get keeps one Transfer on its stack and
 * gives its address to the write and progress callbacks, which libcurl runs inside
 * curl_easy_perform on the calling thread. A callback that stops the transfer leaves its reason in
 * the Transfer, and http_get turns that into its answer once the perform call is back. The hashing
 * shares no state with the transfer.
 */
#include "velmora/language-pack/download.hpp"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include <fmt/format.h>

namespace velmora::language_pack {

namespace {

using Clock = std::chrono::steady_clock;

// State of one http_get call. The limits and handlers are borrowed, so both must outlive the call.
struct Transfer {
  CURL* curl = nullptr;
  const DownloadLimits* limits = nullptr;
  const DownloadHandlers* handlers = nullptr;
  bool head_done = false;
  std::uint64_t received = 0;
  std::uint64_t cap = 0;  // 0: none
  // Set at construction, so time spent connecting and waiting for the first byte counts as idle
  // too.
  Clock::time_point last_byte = Clock::now();
  std::optional<PackError> failure;  // set by a callback that stopped the transfer
};

// Whole seconds are shown as seconds and the rest as milliseconds: 30000 gives "30 s", 1500 gives
// "1500 ms".
std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return fmt::format("{} s", d.count() / 1000);
  return fmt::format("{} ms", d.count());
}

// Reached from the first on_write call, or from http_get when none came. head_done is set before
// any handler runs, so a refusal here is not followed by a second round of handlers.
std::expected<void, PackError> finish_head(Transfer& t) {
  t.head_done = true;
  if (t.handlers->on_status) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (auto accepted = t.handlers->on_status(status); !accepted) return accepted;
  }
  // libcurl answers -1 for an unknown length; the total then stays empty instead of turning into a
  // huge unsigned number.
  curl_off_t length = -1;
  std::optional<std::uint64_t> total;
  if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
    total = static_cast<std::uint64_t>(length);
  }
  // The limit holds whatever the head announces: a larger announced length is refused at once.
  if (total && t.limits->max_bytes != 0 && *total > t.limits->max_bytes) {
    return std::unexpected(PackError::http(fmt::format("response larger than {} bytes", t.limits->max_bytes)));
  }
  // An announced length is the tighter bound: with max_bytes 1000 and 600 announced, a chunk
  // reaching byte 601 fails.
  t.cap = total ? *total : t.limits->max_bytes;
  return t.handlers->on_head ? t.handlers->on_head(total) : std::expected<void, PackError>{};
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  t.last_byte = Clock::now();
  if (!t.head_done) {
    if (auto head = finish_head(t); !head) {
      t.failure = head.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // Tested before the chunk is counted or passed on, so on_chunk does not see a chunk that crosses
  // the cap.
  if (t.cap != 0 && t.received + n > t.cap) {
    t.failure = PackError::http(fmt::format("response larger than {} bytes", t.cap));
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += n;
  if (t.handlers->on_chunk) {
    if (auto chunk = t.handlers->on_chunk(std::string_view(data, n)); !chunk) {
      t.failure = chunk.error();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  return n;
}

// libcurl keeps calling this while nothing arrives, which on_write cannot notice by itself. A
// nonzero answer aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (Clock::now() - t.last_byte > t.limits->idle_timeout) {
    t.failure = PackError::http(fmt::format("no data received for {}", duration_text(t.limits->idle_timeout)));
    return 1;
  }
  return 0;
}

bool is_file_url(std::string_view url) {
  constexpr std::string_view scheme = "file://";
  if (url.size() < scheme.size()) return false;
  return std::equal(scheme.begin(), scheme.end(), url.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::expected<void, PackError> http_get(const std::string& url, const DownloadLimits& limits,
                                        const DownloadHandlers& handlers) {
  global_init();
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return std::unexpected(PackError::http("could not start a transfer"));
  Transfer t;
  t.curl = curl;
  t.limits = &limits;
  t.handlers = &handlers;
  char error_text[CURL_ERROR_SIZE] = {0};
  const bool file = limits.allow_file && is_file_url(url);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, file ? "file" : "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for time-outs, which would be unsound with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  if (limits.fail_on_http_error) curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  if (limits.total.count() > 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.idle_timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  // on_progress is called only with this set to 0; otherwise the idle limit would have no effect.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = curl_easy_perform(curl);
  std::expected<void, PackError> result;
  // The callback's reason goes first, because libcurl itself reports such a stop only as a general
  // write or abort error.
  if (t.failure) {
    result = std::unexpected(*t.failure);
  } else if (code == CURLE_OPERATION_TIMEDOUT && limits.total.count() > 0) {
    result = std::unexpected(PackError::http(fmt::format("request timed out after {}", duration_text(limits.total))));
  } else if (code != CURLE_OK) {
    result = std::unexpected(PackError::http(error_text[0] != '\0' ? error_text : curl_easy_strerror(code)));
  } else if (!t.head_done) {
    result = finish_head(t);  // an empty body
  }
  curl_easy_cleanup(curl);
  return result;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr);
}
Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}

// Finalises the context, so call it once and pass no more bytes to update afterwards. The 32
// digest bytes become two characters each, with a leading zero kept: 10 gives "0a".
std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &length);
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 sha;
  sha.update(bytes);
  return sha.finish_hex();
}

}  // namespace velmora::language_pack
