/*
 * Manages the rhyme engines of the supported languages and computes rhyme keys with them. Each
 * call first picks the engine for its language; an engine whose configuration has no source URL
 * needs no pack, so installing reports it ready and uninstalling does nothing. Pack installs and
 * batches of keys run through the spawner given by the caller.
 */
#include "velmora/command-api/rhyme_ops.hpp"

#include <fmt/format.h>

#include "velmora/command-api/statistics_pos.hpp"

namespace velmora::command_api {

namespace lp = language_pack;

namespace {

// An unknown language and a handle that is null give the same error, so callers may use the result
// without another check.
std::expected<rhyme::RhymeHandle, CommandError> engine_of(const RhymeEngines& engines, std::string_view lang) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  if (!engine || !*engine) return std::unexpected(CommandError::invalid_input(fmt::format("unsupported language: {}", lang)));
  return *engine;
}

}  // namespace

std::expected<void, CommandError> rhyme_install(const RhymeEngines& engines, std::string_view lang,
                                                const lp::StatusSink& sink, const SpawnTask& spawn,
                                                std::chrono::milliseconds idle_timeout) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  // Spanish keys come from spelling: with no source there is nothing to fetch, and the engine
  // is ready at once.
  if (const auto config = (*engine)->lock_ignoring_poison()->config; config.url.empty()) {
    lp::write_engine_status(sink, lp::status_event_name("rhyme", config.lang), lp::EngineStatus::ready());
    return {};
  }
  start_pack_install(*engine, rhyme::rhyme_spec(idle_timeout), sink, spawn);
  return {};
}

std::expected<void, CommandError> rhyme_uninstall(const RhymeEngines& engines, std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  if ((*engine)->lock_ignoring_poison()->config.url.empty()) return {};  // no pack; stays ready
  static const lp::PackSpec pack_spec = rhyme::rhyme_spec();
  auto removed = lp::uninstall_pack(pack_spec, **engine);
  if (!removed) return std::unexpected(CommandError::internal(removed.error().text()));
  return {};
}

std::expected<lp::EngineStatus, CommandError> rhyme_get_status(const RhymeEngines& engines, std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  return pack_engine_status(*engine);
}

// Gives one entry for each token in the same order, so callers can match them by position. An
// unsupported language gets empty keys instead of the error engine_of would give: three tokens
// with the second unsupported still give three entries. A failing engine ends the whole call
// without partial results.
std::expected<std::vector<rhyme::RhymeKeys>, CommandError> rhyme_keys(const RhymeEngines& engines,
                                                                      const std::vector<RhymeToken>& tokens) {
  std::vector<rhyme::RhymeKeys> out;
  out.reserve(tokens.size());
  for (const auto& token : tokens) {
    auto engine = engine_for_lang(token.lang, engines.en, engines.es);
    if (!engine || !*engine) {
      out.emplace_back();
      continue;
    }
    auto keys = rhyme::rhyme_key(**engine, token.word);
    if (!keys) return std::unexpected(CommandError::internal(keys.error()));
    out.push_back(std::move(*keys));
  }
  return out;
}

void rhyme_keys_batch(const RhymeEngines& engines, std::vector<RhymeToken> tokens, const SpawnBlocking& spawn,
                      TaskDone<std::vector<rhyme::RhymeKeys>> done) {
  // The task owns the tokens and its copies of the engine handles, as it may outlive this call.
  run_blocking_task<std::vector<rhyme::RhymeKeys>>(
      spawn, [engines, tokens = std::move(tokens)]() { return rhyme_keys(engines, tokens); }, std::move(done));
}

}  // namespace velmora::command_api
