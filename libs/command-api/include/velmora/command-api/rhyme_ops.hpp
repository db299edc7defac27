// The rhyme commands over the two engines ("en", "es"): install (the in-flight claim taken
// before the task starts), uninstall, status, and the keys of a whole batch of tokens.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/command-api/statistics.hpp"
#include "velmora/rhyme/rhyme_pack.hpp"

namespace velmora::command_api {

struct RhymeEngines {
  rhyme::RhymeHandle en;
  rhyme::RhymeHandle es;
};

struct RhymeToken {
  std::string word;
  std::string lang;
};

// "unsupported language: {}" (invalid_input) for any code but "en" and "es". Spanish has no
// source: its install starts nothing.
std::expected<void, CommandError> rhyme_install(const RhymeEngines& engines, std::string_view lang,
                                                const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
// internal "IO error: {}" when a file cannot be removed.
std::expected<void, CommandError> rhyme_uninstall(const RhymeEngines& engines, std::string_view lang);
std::expected<language_pack::EngineStatus, CommandError> rhyme_get_status(const RhymeEngines& engines,
                                                                          std::string_view lang);

// One key pair per token, in order, computed on the blocking pool; a language other than exactly
// "en" or "es" gives null keys.
std::expected<std::vector<rhyme::RhymeKeys>, CommandError> rhyme_keys(const RhymeEngines& engines,
                                                                      const std::vector<RhymeToken>& tokens);
void rhyme_keys_batch(const RhymeEngines& engines, std::vector<RhymeToken> tokens, const SpawnBlocking& spawn,
                      TaskDone<std::vector<rhyme::RhymeKeys>> done);

}  // namespace velmora::command_api
