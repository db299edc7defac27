// The assistant's management commands on its engine: status, install and model pull (started in
// the background, reported through "assistant_status" events), cancel, the local models, the
// catalogue, the model advice and the machine information.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "velmora/assistant/catalog.hpp"
#include "velmora/assistant/engine.hpp"
#include "velmora/assistant/provision.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/pack_ops.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::command_api {

// internal, with the error's text.
CommandError assistant_error_to_command_error(const assistant::AssistantError& error);

std::expected<util_io::json::Value, CommandError> assistant_get_status(const assistant::EngineHandles& engine);

// Starts provisioning unless the stored status is downloading, indexing or ready. `spawn` runs
// the run where blocking work belongs: it holds the backend for the whole download and pull.
std::expected<void, CommandError> assistant_install(const assistant::EngineHandles& engine,
                                                    const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                    const assistant::ProvisionEnv& env = {});
// Unless a download runs: makes `model` the chat model and starts provisioning.
std::expected<void, CommandError> assistant_pull_model(const assistant::EngineHandles& engine, std::string model,
                                                       const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                       const assistant::ProvisionEnv& env = {});
void assistant_cancel_pull(const assistant::EngineHandles& engine);

std::expected<std::vector<std::string>, CommandError> assistant_list_local_models(
    const assistant::EngineHandles& engine);
std::expected<void, CommandError> assistant_delete_model(const assistant::EngineHandles& engine,
                                                         const std::string& model);

util_io::json::Value assistant_model_catalog();
std::expected<util_io::json::Value, CommandError> assistant_model_info(const assistant::EngineHandles& engine,
                                                                       const assistant::MachineProbe& machine = {});
util_io::json::Value assistant_device_info(const assistant::MachineProbe& machine = {});

}  // namespace velmora::command_api
