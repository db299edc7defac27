/*
 * Turns the assistant engine's operations into commands whose failures are CommandError values.
 * Most commands start by copying status or config out of the shared engine handles and return
 * early if that copy fails. Installing and pulling a model hand the long provisioning work to the
 * caller's spawn function and return at once, so success there means started or not needed, not
 * finished. Deleting a model takes the backend lock, while listing models and giving advice do
 * without it.
 */
#include "velmora/command-api/assistant_ops.hpp"

#include <utility>

#include "velmora/assistant/ollama.hpp"

namespace velmora::command_api {

namespace {

using assistant::AssistantStatus;
using Kind = AssistantStatus::Kind;

// Converts to the unexpected type rather than a full result, so the same return works in functions
// with different value types.
std::unexpected<CommandError> failed(const assistant::AssistantError& error) {
  return std::unexpected(assistant_error_to_command_error(error));
}

// Only the total request time is set from the config; the other timings keep their defaults. The
// cast to milliseconds drops any finer fraction.
assistant::ServerTimings request_timings(const assistant::AssistantConfig& config) {
  assistant::ServerTimings timings;
  timings.request_total = std::chrono::duration_cast<std::chrono::milliseconds>(config.http_timeout);
  return timings;
}

void start_provision(const assistant::EngineHandles& engine, const language_pack::StatusSink& sink,
                     const SpawnTask& spawn, const assistant::ProvisionEnv& env) {
  // The task may run after the command has returned, so the handles, sink and environment are
  // captured by copy; references to the caller's arguments could dangle.
  spawn([engine, sink, env] { assistant::provision(engine, sink, env); });
}

}  // namespace

CommandError assistant_error_to_command_error(const assistant::AssistantError& error) {
  return CommandError::internal(error.text());
}

std::expected<util_io::json::Value, CommandError> assistant_get_status(const assistant::EngineHandles& engine) {
  auto status = assistant::status_copy(engine);
  if (!status) return failed(status.error());
  return assistant::status_json(*status);
}

std::expected<void, CommandError> assistant_install(const assistant::EngineHandles& engine,
                                                    const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                    const assistant::ProvisionEnv& env) {
  auto status = assistant::status_copy(engine);
  if (!status) return failed(status.error());
  // A run in progress or a finished one makes this a successful no-op, so repeated install
  // requests do not start a second provisioning task.
  if (status->kind == Kind::downloading || status->kind == Kind::indexing || status->kind == Kind::ready) return {};
  start_provision(engine, sink, spawn, env);
  return {};
}

std::expected<void, CommandError> assistant_pull_model(const assistant::EngineHandles& engine, std::string model,
                                                       const language_pack::StatusSink& sink, const SpawnTask& spawn,
                                                       const assistant::ProvisionEnv& env) {
  auto status = assistant::status_copy(engine);
  if (!status) return failed(status.error());
  // Only a running download blocks the request. Unlike install, a ready engine goes on, since the
  // point here is to change the model.
  if (status->kind == Kind::downloading) return {};
  // The model is set before the task is spawned, so a refused model starts no provisioning.
  if (auto set = assistant::set_chat_model(engine, std::move(model)); !set) return failed(set.error());
  start_provision(engine, sink, spawn, env);
  return {};
}

// Raises the shared flag and returns without waiting for the pull to stop.
void assistant_cancel_pull(const assistant::EngineHandles& engine) { engine.cancel_pull->store(true); }

std::expected<std::vector<std::string>, CommandError> assistant_list_local_models(
    const assistant::EngineHandles& engine) {
  // A read of the server's list: it does not wait behind a run holding the backend (a model
  // pull holds it for as long as the download takes, and a waiting command holds a worker).
  auto config = assistant::config_copy(engine);
  if (!config) return failed(config.error());
  auto names = assistant::list_models(config->server_base, request_timings(*config));
  if (!names) return failed(names.error());
  return std::move(*names);
}

std::expected<void, CommandError> assistant_delete_model(const assistant::EngineHandles& engine,
                                                         const std::string& model) {
  auto config = assistant::config_copy(engine);
  if (!config) return failed(config.error());
  // Held until the function returns, so a deletion waits behind a run that holds the backend. The
  // config is copied first, so a failure there never waits for the lock.
  auto backend = assistant::lock_backend(engine);
  if (!backend) return failed(backend.error());
  if (auto deleted = assistant::delete_model(config->server_base, model, request_timings(*config)); !deleted) {
    return failed(deleted.error());
  }
  return {};
}

util_io::json::Value assistant_model_catalog() { return assistant::catalog_json(); }

std::expected<util_io::json::Value, CommandError> assistant_model_info(const assistant::EngineHandles& engine,
                                                                       const assistant::MachineProbe& machine) {
  // Nothing behind the backend lock is read, so the advice does not wait for a running pull.
  if (auto status = assistant::status_copy(engine); !status) return failed(status.error());
  // The status above is only tested for being readable; the advice itself depends on the machine's
  // memory alone.
  return assistant::advice_json(assistant::model_advice(machine.memory_bytes()));
}

util_io::json::Value assistant_device_info(const assistant::MachineProbe& machine) {
  return assistant::device_info_json(machine.memory_bytes(), machine.arch());
}

}  // namespace velmora::command_api
