// Provisioning: makes a local Ollama server available (finding or downloading the pinned build,
// starting it) and pulls the chat model, then the embedding model. One background run that
// reports only through the status: every stage is stored in the engine and sent as
// "assistant_status".
#pragma once

#include <chrono>
#include <expected>
#include <functional>

#include "velmora/assistant/engine.hpp"
#include "velmora/assistant/ollama.hpp"
#include "velmora/language-pack/status.hpp"

namespace velmora::assistant {

struct ProvisionTimings {
  ServerTimings server;
  std::chrono::milliseconds download_idle{60'000};
  std::chrono::milliseconds download_total{600'000};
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
