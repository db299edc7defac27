// The grammar server's start and stop. A start reaps servers of this installation's jar left
// running, spawns `java -cp <jar> org.languagetool.server.HTTPServer --port <p>` on a free
// loopback port (no --allow-origin: only this process calls it) with its output discarded,
// records it in the install folder's server.pid, and waits for /v2/languages. A stop asks
// /v2/quit, waits 800 ms, kills and forgets the record.
#pragma once

#include <chrono>
#include <expected>
#include <optional>

#include "velmora/languagetool/lt_state.hpp"

namespace velmora::languagetool {

struct LtTimings {
  std::chrono::milliseconds probe_pause{500};
  std::chrono::milliseconds probe_timeout{2000};
  std::chrono::milliseconds quit_timeout{3000};
  std::chrono::milliseconds grace{800};
};

std::expected<void, LtError> start(const LanguageToolState& state, const LtTimings& timings = {});
// Always succeeds; the stored status is "stopped" afterwards.
void stop(const LanguageToolState& state, const LtTimings& timings = {});
void stop_server(ServerHandle& handle, const LtTimings& timings = {});

// After a failed check: when the server in the slot has exited while the status said ready,
// empties the slot, stores error {its text} and answers that error ("IO error: LanguageTool
// server exited unexpectedly (…)"); nothing otherwise, nor while a start or stop holds the slot.
std::optional<LtError> notice_server_exit(const LanguageToolState& state);

// At start-up: ends (SIGTERM) the server of this installation that an application killed
// outright left running, as the record written at its spawn names it, unless that application
// still runs. Answers the id signalled.
std::optional<int> reap_abandoned_server(const LtConfig& config);

}  // namespace velmora::languagetool
