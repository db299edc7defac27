// The files of the `mcp` folder of the application-data folder: the endpoint file through
// which the bridge finds the endpoint, the token file, and the installed bridge with its
// version file. The first two are written through their own temporary file,
// ".<name>.<pid>.tmp", owner-only (folder 0700, file 0600).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::velmora_mcp {

inline constexpr std::uint16_t kPreferredPort = 47917;
inline constexpr std::string_view kPinnedBridgeVersion = "0.1.0";

std::filesystem::path mcp_dir(const std::filesystem::path& data_dir);
std::filesystem::path endpoint_file_path(const std::filesystem::path& data_dir);
std::filesystem::path token_path(const std::filesystem::path& data_dir);
std::filesystem::path bridge_path(const std::filesystem::path& data_dir);          // mcp/bin/velmora-mcp
std::filesystem::path bridge_version_path(const std::filesystem::path& data_dir);  // mcp/bin/VERSION

// Replaces `path` with `bytes`: parent created (mode 0700), temporary file created exclusively
// (mode 0600), written, flushed to disk and renamed over the target. The system error's text.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// A new token written to the token file.
std::expected<std::string, std::string> create_token(const std::filesystem::path& data_dir);

// {"port":<port>,"token":"<token>","protocol":1}, no line end.
std::string endpoint_record_json(std::uint16_t port, std::string_view token);

struct EndpointRecord {
  std::uint16_t port = 0;
  std::string token;
  std::uint32_t protocol = 0;
};
// Reads an endpoint file through the strict JSON layer; the reading fault's text.
std::expected<EndpointRecord, std::string> read_endpoint_record(const std::filesystem::path& file);

// The trimmed text of VERSION when the bridge program is a regular file and VERSION can be
// read; otherwise none.
std::optional<std::string> installed_bridge_version(const std::filesystem::path& data_dir);

}  // namespace velmora::velmora_mcp
