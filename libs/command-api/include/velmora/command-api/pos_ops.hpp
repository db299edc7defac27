// The tagger's commands over its two engines ("en", "es"): install (the in-flight claim taken
// before the task starts), uninstall, status and the tagging of a batch of sentences; and the
// engine as the statistics see it.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/command-api/statistics_pos.hpp"
#include "velmora/pos/pos_pack.hpp"

namespace velmora::command_api {

struct PosEngines {
  pos::PosHandle en;
  pos::PosHandle es;
};

// "unsupported language: {}" (invalid_input) for any code but "en" and "es".
std::expected<void, CommandError> pos_install(const PosEngines& engines, std::string_view lang,
                                              const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                              std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
// internal "I/O error: {}" when a file cannot be removed.
std::expected<void, CommandError> pos_uninstall(const PosEngines& engines, std::string_view lang);
std::expected<language_pack::EngineStatus, CommandError> pos_get_status(const PosEngines& engines,
                                                                        std::string_view lang);

using PosTagged = std::vector<std::vector<pos::PosToken>>;
// Tags on the blocking pool whatever the engine's status.
void pos_tag_batch(const PosEngines& engines, std::string_view lang, pos::PosSentences sentences,
                   const SpawnBlocking& spawn, TaskDone<PosTagged> done);

// The statistics' view of one tagger; none for no engine.
std::shared_ptr<const PosEngine> statistics_pos_engine(const pos::PosHandle& engine);

}  // namespace velmora::command_api
