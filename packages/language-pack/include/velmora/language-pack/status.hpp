// The status of a per-language pack (thesaurus, lemmatiser, part of speech, rhyme) as the
// interface sees it: a flat tagged JSON object, pushed as "<engine>_status_<lang>" events
// through a StatusSink and answered by "<engine>_get_status".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/util-io/json_value.hpp"

namespace velmora::language_pack {

struct EngineStatus {
  enum class Kind { not_installed, downloading, indexing, ready, error };
  Kind kind = Kind::not_installed;
  std::uint64_t downloaded = 0;        // downloading
  std::optional<std::uint64_t> total;  // downloading; none when the length was not announced
  std::string message;                 // error

  static EngineStatus not_installed() { return {}; }
  static EngineStatus downloading(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    return {Kind::downloading, downloaded, total, {}};
  }
  static EngineStatus indexing() { return {Kind::indexing, 0, std::nullopt, {}}; }
  static EngineStatus ready() { return {Kind::ready, 0, std::nullopt, {}}; }
  static EngineStatus error(std::string message) { return {Kind::error, 0, std::nullopt, std::move(message)}; }

  bool in_flight() const { return kind == Kind::downloading || kind == Kind::indexing; }
  bool operator==(const EngineStatus&) const = default;
};

// {"kind":"downloading","downloaded":512,"total":null}, {"kind":"ready"}, ...
util_io::json::Value to_json(const EngineStatus& status);
std::string_view kind_name(EngineStatus::Kind kind);

// A shared, thread-safe callable taking an event name and its payload. Whoever builds it makes
// it safe to call from any thread at any time; copies share the one callable.
class StatusSink {
 public:
  using Fn = std::function<void(std::string_view event, const util_io::json::Value& payload)>;
  StatusSink() = default;
  explicit StatusSink(Fn fn) : fn_(std::make_shared<const Fn>(std::move(fn))) {}
  void operator()(std::string_view event, const util_io::json::Value& payload) const {
    if (fn_ && *fn_) (*fn_)(event, payload);
  }

 private:
  std::shared_ptr<const Fn> fn_;
};

void write_engine_status(const StatusSink& sink, std::string_view event, const EngineStatus& status);

// "<prefix>_status_<lang>", e.g. "thesaurus_status_es".
std::string status_event_name(std::string_view prefix, std::string_view lang);

}  // namespace velmora::language_pack
