// Provisioning: makes a local Ollama server available (finding or downloading the pinned build,
// starting it) and pulls the chat model, then the embedding model. One background run that
// reports only through the status: every stage is stored in the engine and sent as
// "assistant_status".
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>

#include "velmora/assistant/engine.hpp"
#include "velmora/assistant/ollama.hpp"
#include "velmora/language-pack/status.hpp"

namespace velmora::assistant {

// The server build's archive is about 2 GB; a download past this (announced or received) is
// refused rather than left to fill the disk for as long as the time limit allows.
inline constexpr std::uint64_t kMaxServerArchiveBytes = 8ull << 30;

// The bounds of a run: its requests' times and the size of the server build's download.
struct ProvisionTimings {
  ServerTimings server;
  std::chrono::milliseconds download_idle{60'000};
  std::chrono::milliseconds download_total{600'000};
  std::uint64_t download_max_bytes = kMaxServerArchiveBytes;
};

struct ProvisionEnv {
  ProvisionTimings timings;
  EnvLookup env = process_environment();
};

// The background task of "assistant_install" and "assistant_pull_model".
void provision(const EngineHandles& handles, const language_pack::StatusSink& sink, const ProvisionEnv& env = {});

// With the backend held: server build, server, models.
std::expected<void, AssistantError> install_ollama(OllamaBackend& backend, const AssistantConfig& config,
                                                   const std::atomic<bool>& cancel, ServerLauncher& launcher,
                                                   const std::function<void(const AssistantStatus&)>& report,
                                                   const ProvisionEnv& env);

}  // namespace velmora::assistant
