// The two agent files of a project's cache folder: "agent-permission", the access level the
// writer granted outside agents, and "agent-activity.jsonl", one compact JSON object per tool
// call. Formats and the line operations only; granting, appending and trimming belong to the
// agent host. Stateless functions; thread-safe (the permission file is replaced atomically).
#pragma once

#include <expected>
#include <filesystem>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "velmora/project-manager/io_error.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::project_manager {

enum class AgentPermission { off, read_only, ask, allow_edits };

// "off", "read_only", "ask", "allow_edits"
std::string_view to_string(AgentPermission permission);

// The level stored in "<cache>/agent-permission"; read_only for a missing, unreadable or
// unknown word (the word is trimmed and matched case-sensitively). Never fails.
AgentPermission parse_agent_permission(const std::filesystem::path& cache_dir);
// Writes the level's word atomically, without a line break.
std::expected<void, IoError> write_agent_permission(const std::filesystem::path& cache_dir,
                                                    AgentPermission permission);

struct ActivityEntry {
  std::string at;  // "YYYY-MM-DDTHH:MM:SS", UTC
  std::string client;
  std::string tool;
  std::optional<std::string> target;
  std::string outcome;
  bool confirmed = false;
  std::optional<std::string> snapshot_id;
  std::optional<std::string> node_ulid;
  bool operator==(const ActivityEntry&) const = default;
};

// The compact object, keys in field order, absent optionals left out, no line break.
void write_activity_entry_json(const ActivityEntry& entry, std::string& out);
// The same into a stream; the stream's failure is the only error.
std::expected<void, std::error_code> write_activity_entry_json(const ActivityEntry& entry,
                                                               std::ostream& out);

// One log line: an object (keys in any order, unknown keys ignored, optionals absent or null,
// `confirmed` absent = false) or an array of the values in field order ending after `outcome`
// or any later member. Anything else is the reader's error.
util_io::json::Result<ActivityEntry> parse_activity_entry(std::string_view line);

// The lines of the stream without their line feeds (a carriage return before one is dropped),
// up to the end or the first read failure; a last line without a line feed is included.
std::vector<std::string> read_log_lines(std::istream& in);
// The same over a file; a file that cannot be opened has no lines.
std::vector<std::string> read_log_lines(const std::filesystem::path& file);

// `text` followed by one line feed.
std::string end_with_newline(std::string_view text);

}  // namespace velmora::project_manager
