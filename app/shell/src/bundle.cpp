/*
 * Looks up interface files in a table of Brotli-compressed entries, unpacks them, and supplies the
 * MIME type and content-security policy to serve them with. The functions share no state:
 * Bundle::find yields an entry that decompress can take, and mime_type_for works from the name
 * alone.
 */
#include "velmora/shell/bundle.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velmora::shell {

// "/", "//" and "" all lead to "index.html"; any other name must match exactly, case included. The
// pointer leads into the table the bundle views, so it lives only as long as that table.
const BundleFile* Bundle::find(std::string_view url_path) const {
  while (url_path.starts_with('/')) url_path.remove_prefix(1);
  if (url_path.empty()) url_path = "index.html";
  for (const auto& file : files_) {
    if (file.path == url_path) return &file;
  }
  return nullptr;
}

std::expected<std::vector<std::uint8_t>, std::string> decompress(const BundleFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected(std::string("brotli: out of memory"));
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  const std::uint8_t* next_in = file.data;
  std::size_t avail_in = file.size;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each round appends just what the decoder wrote, up to next_out: 150 KiB comes out as 64, 64
  // and 22. All input is given at once, so a result asking for more means cut-off data and ends
  // the loop as a failure.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.insert(out.end(), chunk.data(), next_out);
  }
  std::string error;
  if (result != BROTLI_DECODER_RESULT_SUCCESS) {
    // Read while the state still exists. The prefix keeps the text non-empty, which the test below
    // takes as the sign of failure.
    error = std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
  }
  BrotliDecoderDestroyInstance(state);
  if (!error.empty()) return std::unexpected(std::move(error));
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},                  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                {".webp", "image/webp"},
      {".gif", "image/gif"},                  {".ico", "image/x-icon"},
      {".woff", "font/woff"},                 {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},                   {".otf", "font/otf"},
      {".wasm", "application/wasm"},          {".txt", "text/plain; charset=utf-8"},
      {".mp4", "video/mp4"},                  {".webm", "video/webm"},
      {".ogg", "audio/ogg"},                  {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},                  {".flac", "audio/flac"},
  };
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext(path.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

std::string content_security_policy() {
  // Inline styles are allowed, inline scripts are not. base-uri, form-action and frame-ancestors
  // are spelled out because default-src does not cover them.
  const std::string self = "'self'";
  const std::string assets = std::string(kAssetScheme) + ":";
  return "default-src " + self + "; script-src " + self + "; style-src " + self + " 'unsafe-inline'; img-src " +
         self + " " + assets + " data: blob:; media-src " + self + " " + assets + " blob:; font-src " + self +
         " data:; connect-src " + self + " " + assets + "; object-src 'none'; base-uri " + self + "; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace velmora::shell
