// The assistant engine's status as the interface sees it: the reply of "assistant_get_status"
// and the payload of the "assistant_status" event, a tagged JSON object in snake_case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/util-io/json_value.hpp"

namespace velmora::assistant {

inline constexpr std::string_view kStatusEvent = "assistant_status";

struct DownloadProgress {
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;  // none when the length is not known
  friend bool operator==(const DownloadProgress&, const DownloadProgress&) = default;
};

struct AssistantStatus {
  enum class Kind { not_installed, needs_install, server_down, downloading, indexing, ready, error };
  Kind kind = Kind::not_installed;
  DownloadProgress progress;  // downloading only
  std::string message;        // error only

  static AssistantStatus of(Kind kind) { return AssistantStatus{kind, {}, {}}; }
  static AssistantStatus downloading(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    return AssistantStatus{Kind::downloading, {downloaded, total}, {}};
  }
  static AssistantStatus error(std::string message) { return AssistantStatus{Kind::error, {}, std::move(message)}; }
  friend bool operator==(const AssistantStatus&, const AssistantStatus&) = default;
};

// {"kind":"downloading","downloaded":0,"total":null}, {"kind":"error","message":"…"}, …
util_io::json::Value status_json(const AssistantStatus& status);
// "not_installed", "needs_install", …
std::string_view kind_wire_name(AssistantStatus::Kind kind);
// The form in log lines: "NotInstalled", "ServerDown", …
std::string_view kind_debug_name(AssistantStatus::Kind kind);

}  // namespace velmora::assistant
