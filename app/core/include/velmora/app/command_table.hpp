// The command table: every application command the interface may call, with the argument keys
// its body reads (in reading order), how it runs and how it fails. Immutable after first use;
// safe from every thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace velmora::app {

// inline_: the body runs on the delivering thread and replies before the dispatcher returns.
// task: the body runs on the runtime's worker pool; the dispatcher returns at once.
// queued: as a task, but the queued commands run one at a time in the order they arrived, as
// they would on the one delivering thread: opening or creating a project (a first open builds
// its index, seconds the window must not stand still for) and the commands that read or change
// the open project's model files never overlap one another, and a later one sees what an
// earlier one installed; a task asked after a queued command starts once it has ended.
enum class RunMode { inline_, task, queued };

// How the owning body rejects: a CommandError object or a plain JSON string.
enum class ErrorStyle { command_error, plain_text };

// The subsystem that owns the body.
enum class Owner {
  core_commands,
  application_shell,
  snapshots_backups_and_archives,
  story_bible,
  compile,
  import,
  writing_aids,
  cloud_sync,
  assistant,
  audio,
  agent_endpoint,
};

struct CommandSpec {
  std::string_view name;
  std::vector<std::string_view> keys;  // empty: the payload is not read
  RunMode mode;
  ErrorStyle errors;
  Owner owner;
};

// All 199 rows, grouped by owner, each group in alphabetical order.
std::span<const CommandSpec> command_table();

// Exact, case-sensitive match of the whole name (narrowed by length, then compared bytes);
// nullptr for any other name.
const CommandSpec* find_command(std::string_view name);

}  // namespace velmora::app
