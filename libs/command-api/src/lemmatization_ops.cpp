/*
 * Picks the English or Spanish lemmatizer engine by language and passes pack installs, status
 * queries, removal and token batches on to it. The pack commands return an invalid-input error for
 * a language without an engine. A batch instead hands its tokens back unchanged, so text in other
 * languages can still be processed.
 */
#include "velmora/command-api/lemmatization_ops.hpp"

#include <fmt/format.h>

#include "velmora/command-api/statistics_pos.hpp"

namespace velmora::command_api {

namespace lp = language_pack;

namespace {

std::expected<lemmatization::LemmatizerHandle, CommandError> engine_of(const LemmatizerEngines& engines,
                                                                       std::string_view lang) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  // Two cases give the same error: no engine matches the language, or the matching handle is null.
  // Callers can therefore dereference the returned handle without a check.
  if (!engine || !*engine) return std::unexpected(CommandError::invalid_input(fmt::format("unsupported language: {}", lang)));
  return *engine;
}

}  // namespace

std::expected<void, CommandError> lemmatization_install(const LemmatizerEngines& engines, std::string_view lang,
                                                        const lp::StatusSink& sink, const SpawnTask& spawn,
                                                        std::chrono::milliseconds idle_timeout) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  // Success from this function means only that the language was accepted and the install handed
  // over; how the install goes is not part of the return value.
  start_pack_install(*engine, lemmatization::lemmatization_spec(idle_timeout), sink, spawn);
  return {};
}

std::expected<lp::EngineStatus, CommandError> lemmatization_get_status(const LemmatizerEngines& engines,
                                                                       std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  return pack_engine_status(*engine);
}

std::expected<void, CommandError> lemmatization_delete(const LemmatizerEngines& engines, std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  // Built once, on the first call, and reused. It takes the default idle timeout because this
  // command has no such parameter.
  static const lp::PackSpec pack_spec = lemmatization::lemmatization_spec();
  // The first star takes the handle out of the expected value, the second reaches the engine
  // behind it.
  auto removed = lp::uninstall_pack(pack_spec, **engine);
  if (!removed) return std::unexpected(CommandError::internal(removed.error().text()));
  return {};
}

void lemmatize_batch(const LemmatizerEngines& engines, std::string_view lang, std::vector<std::string> tokens,
                     const SpawnBlocking& spawn, TaskDone<std::vector<std::string>> done) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  // Here done is called on the calling thread before the function returns, so callers must not
  // count on it running later. The tokens ["casas", "rojas"] would come back as they are.
  if (!engine || !*engine) return done(std::move(tokens));
  // The work owns the tokens and its own copy of the handle, so it does not depend on the caller's
  // arguments while it runs. A lemmatizer error reaches done as an internal error, not as the
  // original tokens.
  run_blocking_task<std::vector<std::string>>(
      spawn,
      [engine = *engine, tokens = std::move(tokens)]() -> std::expected<std::vector<std::string>, CommandError> {
        auto lemmas = lemmatization::lemmatize_tokens(*engine, tokens);
        if (!lemmas) return std::unexpected(CommandError::internal(lemmas.error()));
        return std::move(*lemmas);
      },
      std::move(done));
}

}  // namespace velmora::command_api
