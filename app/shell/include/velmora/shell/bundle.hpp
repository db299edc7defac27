// The interface bundle inside the executable: every file of the built interface, Brotli-
// compressed at build time into a table keyed by its path, served through the application
// scheme with its MIME type and the content-security policy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::shell {

// The application scheme and its one host: the pages' origin is "velmora-app://localhost".
inline constexpr std::string_view kAppScheme = "velmora-app";
inline constexpr std::string_view kAppOrigin = "velmora-app://localhost";
// The asset protocol: "velmora-asset://localhost/<percent-encoded absolute path>".
inline constexpr std::string_view kAssetScheme = "velmora-asset";

struct BundleFile {
  std::string_view path;  // "index.html", "assets/index-1a2b.js"
  const unsigned char* data;
  std::size_t size;  // compressed
};

class Bundle {
 public:
  explicit Bundle(std::span<const BundleFile> files) : files_(files) {}

  // The file at `url_path` ("/" is "index.html"); nothing when the table has none.
  const BundleFile* find(std::string_view url_path) const;
  std::span<const BundleFile> files() const { return files_; }

 private:
  std::span<const BundleFile> files_;
};

// The decompressed bytes, or the decoder's complaint.
std::expected<std::vector<std::uint8_t>, std::string> decompress(const BundleFile& file);

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", … from the name's extension;
// "application/octet-stream" for anything unknown.
std::string_view mime_type_for(std::string_view path);

// Only the application's own origin: scripts, styles, fonts, connections and frames from it;
// pictures and media also from the asset protocol and data/blob URLs.
std::string content_security_policy();

// The table compiled into the executable (generated at build time).
Bundle embedded_bundle();

}  // namespace velmora::shell
