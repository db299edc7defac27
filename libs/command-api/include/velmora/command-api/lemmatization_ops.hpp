// The lemmatiser's commands over its two engines ("en", "es"): install (the in-flight claim
// taken here, under the engine's lock, before the task starts), status, delete and the batch.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/language-pack/pack_engine.hpp"
#include "velmora/lemmatization/lemma_pack.hpp"

namespace velmora::command_api {

struct LemmatizerEngines {
  lemmatization::LemmatizerHandle en;
  lemmatization::LemmatizerHandle es;
};

// "unsupported language: {}" (invalid_input) for any code but "en" and "es".
std::expected<void, CommandError> lemmatization_install(
    const LemmatizerEngines& engines, std::string_view lang, const language_pack::StatusSink& sink,
    const SpawnTask& spawn, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
std::expected<language_pack::EngineStatus, CommandError> lemmatization_get_status(const LemmatizerEngines& engines,
                                                                                  std::string_view lang);
// internal "IO error: {}" when a file cannot be removed.
std::expected<void, CommandError> lemmatization_delete(const LemmatizerEngines& engines, std::string_view lang);

// Tokens unchanged for an unsupported language or without a loaded pack; the lookups run on the
// blocking pool.
void lemmatize_batch(const LemmatizerEngines& engines, std::string_view lang, std::vector<std::string> tokens,
                     const SpawnBlocking& spawn, TaskDone<std::vector<std::string>> done);

}  // namespace velmora::command_api
