// What every engine on the shared pack road does the same way in its commands: the install's
// in-flight claim taken here, under the engine's lock, before its task starts, and the status
// read under that lock.
#pragma once

#include <expected>
#include <functional>

#include "velmora/command-api/command_error.hpp"
#include "velmora/language-pack/pack_engine.hpp"

namespace velmora::command_api {

// Starts a background task (not awaited) on the asynchronous runtime.
using SpawnTask = std::function<void(std::function<void()>)>;

// Claims the engine and spawns its provisioning; a claim already held starts nothing.
void start_pack_install(const language_pack::PackEngineHandle& engine, language_pack::PackSpec pack_spec,
                        const language_pack::StatusSink& sink, const SpawnTask& spawn);

// internal with the lock's message when the engine's lock is poisoned.
std::expected<language_pack::EngineStatus, CommandError> pack_engine_status(
    const language_pack::PackEngineHandle& engine);

}  // namespace velmora::command_api
