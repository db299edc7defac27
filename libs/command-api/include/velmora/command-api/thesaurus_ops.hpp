// The thesaurus commands over its two engines: install (the in-flight claim taken here),
// status, and the lookup with its lemma fallback through the lemmatiser of the same language.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/lemmatization_ops.hpp"
#include "velmora/thesaurus/thesaurus.hpp"

namespace velmora::command_api {

struct ThesaurusEngines {
  thesaurus::ThesaurusHandle en;
  thesaurus::ThesaurusHandle es;
};

struct ThesaurusReply {
  std::string word;
  std::optional<std::string> lemma;
  bool lemma_hint_available = false;
  std::vector<thesaurus::ThesaurusSense> senses;
};

std::expected<void, CommandError> thesaurus_install(const ThesaurusEngines& engines, std::string_view lang,
                                                    const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                    std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
std::expected<language_pack::EngineStatus, CommandError> thesaurus_get_status(const ThesaurusEngines& engines,
                                                                              std::string_view lang);
// The lookup and the lemma step run through `spawn` (the blocking pool); `done` gets the reply.
void thesaurus_lookup(const ThesaurusEngines& engines, const LemmatizerEngines& lemmatizers, std::string_view lang,
                      std::string word, const SpawnBlocking& spawn, TaskDone<ThesaurusReply> done);

}  // namespace velmora::command_api
