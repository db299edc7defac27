/*
 * Installs the thesaurus pack of a language, reports its status and looks words up in it. The
 * three public functions pick the English or Spanish engine by language; install and status refuse
 * a language without one, while a lookup answers it with an empty result. Lookups run through the
 * caller's spawn function and fall back to the word's lemma when the word itself has no relations.
 */
#include "velmora/command-api/thesaurus_ops.hpp"

#include <fmt/format.h>

#include "velmora/command-api/statistics_pos.hpp"
#include "velmora/lemmatization/lemmatizer.hpp"

namespace velmora::command_api {

namespace lp = language_pack;

namespace {

std::expected<thesaurus::ThesaurusHandle, CommandError> engine_of(const ThesaurusEngines& engines,
                                                                   std::string_view lang) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  // Two cases end in the same error: a language that engine_for_lang does not map, and one whose
  // engine handle is null. Callers can therefore dereference the returned handle.
  if (!engine || !*engine) return std::unexpected(CommandError::invalid_input(fmt::format("unsupported language: {}", lang)));
  return *engine;
}

CommandError error_of(const thesaurus::ThesaurusError& error) { return CommandError::internal(error.text); }

// The whole lookup, on the blocking pool.
std::expected<ThesaurusReply, CommandError> lookup(const thesaurus::ThesaurusHandle& engine,
                                                   const lemmatization::LemmatizerHandle& lemmatizer,
                                                   const std::string& word) {
  auto entry = thesaurus::thesaurus_lookup_db(*engine, word);
  if (!entry) return std::unexpected(error_of(entry.error()));
  // The direct result is also the fallback: the later steps return it unchanged when the lemma
  // brings nothing better.
  ThesaurusReply reply{entry->word, std::nullopt, false, entry->senses};
  if (entry->has_relations() || !lemmatizer) return reply;
  auto status = lp::pack_status(*lemmatizer);
  if (!status) return std::unexpected(CommandError::internal(status.error()));
  if (status->kind != lp::EngineStatus::Kind::ready) {
    // The status is read again here, so the hint follows the newer state. It is set only for a
    // pack that is not installed; if this second read fails, the hint stays false and the direct
    // result is still returned.
    auto again = lp::pack_status(*lemmatizer);
    reply.lemma_hint_available = again && again->kind == lp::EngineStatus::Kind::not_installed;
    return reply;
  }
  auto lemma = lemmatization::lemmatize_word(*lemmatizer, word);
  if (!lemma) return std::unexpected(CommandError::internal(lemma.error()));
  // Compared in lower case, so a lemma that differs only in capitals does not cause a second
  // lookup of the same word.
  if (lemmatization::lower(*lemma) == lemmatization::lower(word)) return reply;
  auto lemma_entry = thesaurus::thesaurus_lookup_db(*engine, *lemma);
  if (!lemma_entry) return std::unexpected(error_of(lemma_entry.error()));
  if (!lemma_entry->has_relations()) return reply;
  // The reply keeps the word as asked and names the lemma beside it. If "geese" has no relations
  // and its lemma is "goose", the reply holds "geese", "goose" and the senses of "goose".
  return ThesaurusReply{word, *lemma, false, lemma_entry->senses};
}

}  // namespace

std::expected<void, CommandError> thesaurus_install(const ThesaurusEngines& engines, std::string_view lang,
                                                    const lp::StatusSink& sink, const SpawnTask& spawn,
                                                    std::chrono::milliseconds idle_timeout) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  start_pack_install(*engine, thesaurus::thesaurus_spec(idle_timeout), sink, spawn);
  // Success means the language was accepted and the install handed over; its progress goes to the
  // sink.
  return {};
}

std::expected<lp::EngineStatus, CommandError> thesaurus_get_status(const ThesaurusEngines& engines,
                                                                   std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  return pack_engine_status(*engine);
}

void thesaurus_lookup(const ThesaurusEngines& engines, const LemmatizerEngines& lemmatizers, std::string_view lang,
                      std::string word, const SpawnBlocking& spawn, TaskDone<ThesaurusReply> done) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  // No task is spawned here: done runs directly, within this call, with the word and no senses.
  if (!engine || !*engine) return done(ThesaurusReply{std::move(word), std::nullopt, false, {}});
  auto lemmatizer = engine_for_lang(lang, lemmatizers.en, lemmatizers.es);
  run_blocking_task<ThesaurusReply>(
      spawn,
      [engine = *engine, lemmatizer = lemmatizer.value_or(nullptr), word = std::move(word)] {
        return lookup(engine, lemmatizer, word);
      },
      std::move(done));
}

}  // namespace velmora::command_api
