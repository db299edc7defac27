// The conversions of other services' errors into the command error. Every service error that
// only needs its display text converts through a template over `message()`, so the command
// layer does not link the subsystems whose errors it reports. Pure functions; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/services.hpp"

namespace velmora::command_api {

// NotFound → not_found "Node not found: {}"; MoveIntoSelf, TrashRoot → invalid_input with the
// tree's text; AlreadyExists → invalid_input "Already exists: {}".
CommandError tree_error_to_command_error(const binder_model::TreeError& error);

// Kind io, the snapshot error's text.
CommandError snapshot_error_to_command_error(const SnapshotError& error);

// A background task that did not finish: "task cancelled", or "task failed: {}".
CommandError join_error_to_command_error(bool cancelled, std::string_view failure = {});

// Kind internal, the error's own display text: spelling, assistant, ambient-sound, thesaurus
// and compile errors.
template <typename E>
CommandError spellcheck_error_to_command_error(const E& error) {
  return CommandError::internal(std::string(error.message()));
}
template <typename E>
CommandError assistant_error_to_command_error(const E& error) {
  return CommandError::internal(std::string(error.message()));
}
template <typename E>
CommandError focus_noise_error_to_command_error(const E& error) {
  return CommandError::internal(std::string(error.message()));
}
template <typename E>
CommandError thesaurus_error_to_command_error(const E& error) {
  return CommandError::internal(std::string(error.message()));
}
template <typename E>
CommandError compile_error_to_command_error(const E& error) {
  return CommandError::internal(std::string(error.message()));
}

}  // namespace velmora::command_api
