// The grammar service's commands: its status as the interface reads it, install, start and
// stop handed to a background task that reports its outcome as one "lt_status" event, and the
// grammar check.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/languagetool/client.hpp"
#include "velmora/languagetool/provision.hpp"

namespace velmora::command_api {

using LtEmit = std::function<void(const languagetool::LtStatus&)>;

// The stored status; "not_installed" reads "stopped" when the install is in fact complete, and
// "ready" carries the runtime's using_system_java.
languagetool::LtStatus lt_get_status(const languagetool::LanguageToolState& state);
// Install task: "ready" (with using_system_java) or "error"; start: "ready" or "error"; stop:
// "stopped". The install's progress events go through `emit` as well.
void lt_install(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn,
                languagetool::ProvisionLimits limits = {});
void lt_start(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn);
void lt_stop(const languagetool::LanguageToolState& state, LtEmit emit, const SpawnTask& spawn);

// A failure is internal with the service's error text. A check that finds the server exited
// while ready restarts it once in the background ("starting", then the start's outcome, through
// `emit`); a second death before the writer starts the service again is reported as "error".
std::expected<std::vector<languagetool::GrammarIssue>, CommandError> check_grammar(const languagetool::LanguageToolState& state,
                                                                                   const std::string& text,
                                                                                   const std::string& lang,
                                                                                   const LtEmit& emit = {},
                                                                                   const SpawnTask& spawn = {});

}  // namespace velmora::command_api
