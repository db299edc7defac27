/*
 * Ties command bodies to the rows of the command table: a wrong registration ends the process at
 * once, while a command without a body is merely listed as unavailable.
 */
#include "velmora/app/command_registry.hpp"

namespace velmora::app {

const CommandSpec& CommandRegistry::checked_spec(std::string_view name, std::size_t arity) const {
  const CommandSpec* row = find_command(name);
  if (row == nullptr) {
    fatal("registered body for unknown command " + std::string(name));
  }
  // Only the number of arguments is compared: a body reading two arguments for `move_node`, which
  // lists three keys, aborts here.
  if (row->keys.size() != arity) {
    fatal("body of " + std::string(name) + " reads " + std::to_string(arity) + " arguments, the table lists " +
          std::to_string(row->keys.size()));
  }
  return *row;
}

void CommandRegistry::add_erased(const CommandSpec& row, ErasedBody body) {
  // try_emplace leaves the first body in place when the name is taken, and the duplicate is then
  // fatal.
  auto [it, inserted] = bodies_.try_emplace(std::string(row.name), std::move(body));
  if (!inserted) {
    fatal("second body registered for " + std::string(row.name));
  }
}

const ErasedBody* CommandRegistry::find(std::string_view name) const {
  auto it = bodies_.find(name);
  // The pointer refers into the map and stays valid while that entry exists.
  return it == bodies_.end() ? nullptr : &it->second;
}

std::vector<std::string_view> CommandRegistry::unavailable() const {
  std::vector<std::string_view> out;
  for (const auto& row : command_table()) {
    if (!has(row.name)) out.push_back(row.name);
  }
  return out;
}

void CommandRegistry::fatal(const std::string& message) {
  std::fprintf(stderr, "velmora: %s\n", message.c_str());
  // Flushed explicitly, because abort need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

CommandError not_available_yet(std::string_view name) {
  return CommandError::internal("not available yet: " + std::string(name));
}

}  // namespace velmora::app
