#include "velmora/command-api/languagetool_ops.hpp"

#include "velmora/languagetool/lifecycle.hpp"

namespace velmora::command_api {

using languagetool::LtStatus;

namespace {

LtStatus ready_now(const languagetool::LanguageToolState& state) {
  return LtStatus::ready(languagetool::lt_runtime(state).using_system_java);
}

}  // namespace

LtStatus lt_get_status(const languagetool::LanguageToolState& state) {
  LtStatus status = languagetool::lt_status(state);
  if (status.kind == LtStatus::Kind::not_installed && languagetool::is_lt_installed(languagetool::lt_config(state))) {
    return LtStatus::of(LtStatus::Kind::stopped);
  }
  if (status.kind == LtStatus::Kind::ready) return ready_now(state);
  return status;
}

void lt_install(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn,
                languagetool::ProvisionLimits limits) {
  spawn([state, emit = std::move(emit), limits] {
    auto done = languagetool::provision(state, emit, limits);
    emit(done ? ready_now(state) : LtStatus::failed(done.error().text()));
  });
}

void lt_start(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn) {
  spawn([state, emit = std::move(emit)] {
    auto done = languagetool::start(state);
    emit(done ? ready_now(state) : LtStatus::failed(done.error().text()));
  });
}

void lt_stop(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn) {
  spawn([state, emit = std::move(emit)] {
    languagetool::stop(state);
    emit(LtStatus::of(LtStatus::Kind::stopped));
  });
}

std::expected<std::vector<languagetool::GrammarIssue>, CommandError> check_grammar(const languagetool::LanguageToolState& state,
                                                                                   const std::string& text,
                                                                                   const std::string& lang) {
  auto issues = languagetool::check_grammar(state, text, lang);
  if (!issues) return std::unexpected(CommandError::internal(issues.error().text()));
  return std::move(*issues);
}

}  // namespace velmora::command_api
