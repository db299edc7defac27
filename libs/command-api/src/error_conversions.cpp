/*
 * Turns the errors of the tree, of snapshots and of joined tasks into `CommandError`, choosing the
 * kind that the caller sees. The functions keep no state and depend on no call order.
 */
#include "velmora/command-api/error_conversions.hpp"

#include <type_traits>
#include <variant>

namespace velmora::command_api {

CommandError tree_error_to_command_error(const binder_model::TreeError& error) {
  return std::visit(
      [&](const auto& value) -> CommandError {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, binder_model::TreeError::NotFound>) {
          return CommandError::not_found("Node not found: " + value.ulid);
        } else if constexpr (std::is_same_v<T, binder_model::TreeError::AlreadyExists>) {
          return CommandError::invalid_input("Already exists: " + value.path);
        } else {
          // Every other alternative lands here, so a newly added one compiles unnoticed and is
          // reported as invalid input.
          return CommandError::invalid_input(error.message());
        }
      },
      error.value);
}

CommandError snapshot_error_to_command_error(const SnapshotError& error) {
  return CommandError::io(error.message());
}

CommandError join_error_to_command_error(bool cancelled, std::string_view failure) {
  // Cancellation wins: `failure` is then ignored, whatever it holds.
  if (cancelled) return CommandError::internal("task cancelled");
  return CommandError::internal("task failed: " + std::string(failure));
}

}  // namespace velmora::command_api
