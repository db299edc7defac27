/*
 * Starts a pack installation as a spawned task and reads an engine's status. The claim is taken
 * before spawning, so a call that gets none returns without starting a task.
 */
#include "velmora/command-api/pack_ops.hpp"

#include <memory>
#include <utility>

namespace velmora::command_api {

namespace lp = language_pack;

void start_pack_install(const lp::PackEngineHandle& engine, lp::PackSpec pack_spec, const lp::StatusSink& sink,
                        const SpawnTask& spawn) {
  auto shared_spec = std::make_shared<const lp::PackSpec>(std::move(pack_spec));
  auto claim = lp::claim_provision(*shared_spec, engine);
  if (!claim) return;
  // Copies of the task share this one claim; running it moves the claim out, so it is good for a
  // single run.
  auto held = std::make_shared<lp::ProvisionClaim>(std::move(*claim));
  spawn([shared_spec, sink, held] { lp::provision_pack(*shared_spec, sink, std::move(*held)); });
}

std::expected<lp::EngineStatus, CommandError> pack_engine_status(const lp::PackEngineHandle& engine) {
  auto status = lp::pack_status(*engine);
  if (!status) return std::unexpected(CommandError::internal(status.error()));
  return *status;
}

}  // namespace velmora::command_api
