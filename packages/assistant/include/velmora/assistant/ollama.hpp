// The assistant's side of the local Ollama server: the executable lookup, liveness and start,
// and the model operations (presence, pull with progress and cancel, listing, deletion).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/assistant/engine.hpp"
#include "velmora/assistant/error.hpp"
#include "velmora/assistant/server_launcher.hpp"
#include "velmora/assistant/status.hpp"

namespace velmora::assistant {

// Reads an environment variable; the process environment unless a test gives its own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// bin/ollama in the data folder when it exists (executable or not), else the first regular,
// executable `ollama` in a PATH folder (a leading "~" is HOME).
std::optional<std::filesystem::path> find_ollama_executable(const std::filesystem::path& data_dir,
                                                            const EnvLookup& env = process_environment());
bool ollama_binary_present(const std::filesystem::path& data_dir, const EnvLookup& env = process_environment());

// How long the server start waits, and the transfers' bounds.
struct ServerTimings {
  int start_attempts = 16;
  std::chrono::milliseconds start_interval{500};
  std::chrono::milliseconds alive_timeout{3'000};
  std::chrono::milliseconds pull_idle{60'000};
  std::chrono::milliseconds pull_total{3'600'000};
  std::chrono::milliseconds request_total{30'000};
};

// GET <base>/api/tags answers 2xx within the alive time-out.
bool server_alive(const std::string& base, const ServerTimings& timings = {});

// Starts `ollama serve` unless the server answers; the private install gets its model store
// (OLLAMA_MODELS), its bin folder first on PATH, and every started server the address of `base`
// (OLLAMA_HOST), so that it listens where the requests go.
std::expected<void, AssistantError> ensure_server_running(const OllamaBackend& backend, const std::string& base,
                                                          ServerLauncher& launcher, const ServerTimings& timings = {},
                                                          const EnvLookup& env = process_environment());

// Any failure counts as absent. A model without ":" also matches "<model>:latest".
bool model_present(const std::string& base, std::string_view model, const ServerTimings& timings = {});

enum class PullOutcome { completed, cancelled };
// POST /api/pull {"name", "stream": true}; each progress line with a completed count reports
// downloading{completed, total}. With `cancel`, a set flag drops the next chunk and ends the
// pull as cancelled. The pull is complete at the body's end; a refusal (an "error" line or a
// status of 400 or above, without a "success" line), or an end without "success" after which
// the server does not list the model, is model_not_available "{model}: {why}".
std::expected<PullOutcome, AssistantError> pull_model(const std::string& base, std::string_view model,
                                                      const std::function<void(const AssistantStatus&)>& report,
                                                      const std::atomic<bool>* cancel,
                                                      const ServerTimings& timings = {});

std::expected<std::vector<std::string>, AssistantError> list_models(const std::string& base,
                                                                   const ServerTimings& timings = {});
// 2xx: done; any other status: install_failed "delete failed: {body}".
std::expected<void, AssistantError> delete_model(const std::string& base, std::string_view model,
                                                 const ServerTimings& timings = {});

// The progress a pull line reports, if any: downloading{completed, total}; and whether it is
// the closing "success" line.
struct PullLine {
  std::optional<AssistantStatus> progress;
  bool success = false;
  std::optional<std::string> error;  // the server's "error" text
};
PullLine read_pull_line(std::string_view line);

}  // namespace velmora::assistant
