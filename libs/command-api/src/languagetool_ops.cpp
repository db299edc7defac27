/*
 * Drives the LanguageTool server and reports its state through an emit callback. Installing,
 * starting and stopping run in spawned tasks that emit their outcome at the end, while status
 * queries and grammar checks run on the calling thread. A check that finds the server dead may
 * restart it once; the shared restarted flag records that, and only an explicit lt_start clears
 * it.
 */
#include "velmora/command-api/languagetool_ops.hpp"

#include "velmora/languagetool/lifecycle.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::command_api {

using languagetool::LtStatus;

namespace {

LtStatus ready_now(const languagetool::LanguageToolState& state) {
  return LtStatus::ready(languagetool::lt_runtime(state).using_system_java);
}

void start_task(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn) {
  // The task may run after the caller has returned, so it holds its own copies of the state and
  // the callback.
  spawn([state, emit = std::move(emit)] {
    auto done = languagetool::start(state);
    emit(done ? ready_now(state) : LtStatus::failed(done.error().text()));
  });
}

}  // namespace

LtStatus lt_get_status(const languagetool::LanguageToolState& state) {
  LtStatus status = languagetool::lt_status(state);
  // The recorded status can say not_installed although the files are on disk; the disk check
  // corrects that to stopped.
  if (status.kind == LtStatus::Kind::not_installed && languagetool::is_lt_installed(languagetool::lt_config(state))) {
    return LtStatus::of(LtStatus::Kind::stopped);
  }
  // Rebuilt from the runtime so that using_system_java is filled in.
  if (status.kind == LtStatus::Kind::ready) return ready_now(state);
  return status;
}

void lt_install(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn,
                languagetool::ProvisionLimits limits) {
  spawn([state, emit = std::move(emit), limits] {
    // Provisioning gets the same callback for its own updates; the line after it emits the final
    // ready or failed status.
    auto done = languagetool::provision(state, emit, limits);
    emit(done ? ready_now(state) : LtStatus::failed(done.error().text()));
  });
}

void lt_start(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn) {
  // An explicit start gives back the single automatic restart, so a later crash can be recovered
  // from again.
  state.restarted->store(false);
  start_task(state, std::move(emit), spawn);
}

void lt_stop(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn) {
  spawn([state, emit = std::move(emit)] {
    languagetool::stop(state);
    emit(LtStatus::of(LtStatus::Kind::stopped));
  });
}

std::expected<std::vector<languagetool::GrammarIssue>, CommandError> check_grammar(const languagetool::LanguageToolState& state,
                                                                                   const std::string& text,
                                                                                   const std::string& lang,
                                                                                   const LtEmit& emit,
                                                                                   const SpawnTask& spawn) {
  auto issues = languagetool::check_grammar(state, text, lang);
  if (issues) return std::move(*issues);
  // The check's only IO error: the server died while ready. Unseen, "ready" would stay shown
  // and the writer's grammar marks would silently stop.
  const std::string message = issues.error().text();
  if (issues.error().kind == languagetool::LtError::Kind::io) {
    // exchange returns the old value, so if several checks fail together only the first restarts
    // the server and the others report failure. The callbacks are tested first, so a call without
    // them does not use up the restart.
    if (emit && spawn && !state.restarted->exchange(true)) {
      util_io::log_info("languagetool", "restarting the LT server once after: {}", message);
      languagetool::set_lt_status(state, LtStatus::of(LtStatus::Kind::starting));
      emit(LtStatus::of(LtStatus::Kind::starting));
      // Calls start_task and not lt_start, which would clear the flag and let a server that keeps
      // crashing restart without end.
      start_task(state, emit, spawn);
    } else if (emit) {
      emit(LtStatus::failed(message));
    }
  }
  // The failed check still returns its error while a restart is under way; it is not repeated
  // here.
  return std::unexpected(CommandError::internal(message));
}

}  // namespace velmora::command_api
