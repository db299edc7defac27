/*
 * Picks the tagging engine for a language and installs, removes, queries or runs it. Each request
 * by language goes through engine_of first, so an unsupported language gives the same error
 * everywhere. Installing and batch tagging are handed to the caller's spawn functions, while
 * removal and status run in the calling thread. TaggerView separately adapts one engine to the
 * interface used for statistics.
 */
#include "velmora/command-api/pos_ops.hpp"

#include <fmt/format.h>

namespace velmora::command_api {

namespace lp = language_pack;

namespace {

// A language without an engine slot and a slot with an empty handle give the same error, so
// callers may dereference the handle they get.
std::expected<pos::PosHandle, CommandError> engine_of(const PosEngines& engines, std::string_view lang) {
  auto engine = engine_for_lang(lang, engines.en, engines.es);
  if (!engine || !*engine) return std::unexpected(CommandError::invalid_input(fmt::format("unsupported language: {}", lang)));
  return *engine;
}

// Converts by number, so both enums must give each tag the same value; a change to one has to be
// made in the other.
UposTag statistics_tag(pos::Upos tag) { return static_cast<UposTag>(static_cast<int>(tag)); }

class TaggerView final : public PosEngine {
 public:
  explicit TaggerView(pos::PosHandle engine) : engine_(std::move(engine)) {}

  PosStatus status() const override {
    auto status = pos::pos_status(*engine_);
    // A failed query is reported as an error status with its text, since this interface has no
    // separate failure result.
    if (!status) return PosStatus{PosStatus::Kind::error, 0.0, status.error()};
    PosStatus out;
    switch (status->kind) {
      case lp::EngineStatus::Kind::not_installed: out.kind = PosStatus::Kind::not_installed; break;
      case lp::EngineStatus::Kind::downloading:
        out.kind = PosStatus::Kind::downloading;
        // Progress is a fraction, set only when a non-zero total is known: 50 of 200 bytes gives
        // 0.25. Otherwise it keeps its default, and a division by zero is avoided.
        if (status->total && *status->total > 0) out.progress = double(status->downloaded) / double(*status->total);
        break;
      case lp::EngineStatus::Kind::indexing: out.kind = PosStatus::Kind::indexing; break;
      case lp::EngineStatus::Kind::ready: out.kind = PosStatus::Kind::ready; break;
      case lp::EngineStatus::Kind::error:
        out.kind = PosStatus::Kind::error;
        out.message = status->message;
        break;
    }
    return out;
  }

  std::expected<std::vector<TaggedSentence>, std::string> tag(const std::vector<PosSentence>& sentences) const override {
    auto tagged = pos::tag_sentence(*engine_, sentences);
    if (!tagged) return std::unexpected(tagged.error());
    std::vector<TaggedSentence> out;
    out.reserve(tagged->size());
    for (auto& sentence : *tagged) {
      TaggedSentence tokens;
      tokens.reserve(sentence.size());
      for (auto& t : sentence) {
        // A token without a tag stays without one, and the word is moved because the tagger's
        // result is not used afterwards.
        tokens.push_back(TaggedToken{std::move(t.word), t.upos ? std::optional(statistics_tag(*t.upos)) : std::nullopt,
                                     t.is_adverb_heuristic, t.is_gerund});
      }
      out.push_back(std::move(tokens));
    }
    return out;
  }

 private:
  pos::PosHandle engine_;
};

}  // namespace

std::expected<void, CommandError> pos_install(const PosEngines& engines, std::string_view lang,
                                              const lp::StatusSink& sink, const SpawnTask& spawn,
                                              std::chrono::milliseconds idle_timeout) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  // An engine with no download address has nothing to install, so the call succeeds without
  // starting a task. The lock lasts only for this test and is released before the installation
  // starts.
  if ((*engine)->lock_ignoring_poison()->config.url.empty()) return {};
  start_pack_install(*engine, pos::pos_spec(idle_timeout), sink, spawn);
  return {};
}

std::expected<void, CommandError> pos_uninstall(const PosEngines& engines, std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  if ((*engine)->lock_ignoring_poison()->config.url.empty()) return {};
  // Built on the first removal that gets this far and reused; it takes the default idle timeout.
  static const lp::PackSpec pack_spec = pos::pos_spec();
  auto removed = lp::uninstall_pack(pack_spec, **engine);
  if (!removed) return std::unexpected(CommandError::internal(pos::pos_error_text(removed.error())));
  return {};
}

std::expected<lp::EngineStatus, CommandError> pos_get_status(const PosEngines& engines, std::string_view lang) {
  auto engine = engine_of(engines, lang);
  if (!engine) return std::unexpected(engine.error());
  return pack_engine_status(*engine);
}

void pos_tag_batch(const PosEngines& engines, std::string_view lang, pos::PosSentences sentences,
                   const SpawnBlocking& spawn, TaskDone<PosTagged> done) {
  auto engine = engine_of(engines, lang);
  // Here done runs before this function returns, with no task spawned, so callers must not count
  // on it being called later.
  if (!engine) return done(std::unexpected(engine.error()));
  run_blocking_task<PosTagged>(
      spawn,
      [engine = *engine, sentences = std::move(sentences)]() -> std::expected<PosTagged, CommandError> {
        auto tagged = pos::tag_sentence(*engine, sentences);
        if (!tagged) return std::unexpected(CommandError::internal(tagged.error()));
        return std::move(*tagged);
      },
      std::move(done));
}

std::shared_ptr<const PosEngine> statistics_pos_engine(const pos::PosHandle& engine) {
  // No engine gives a null result rather than a view that would fail on first use.
  if (!engine) return nullptr;
  return std::make_shared<const TaggerView>(engine);
}

}  // namespace velmora::command_api
