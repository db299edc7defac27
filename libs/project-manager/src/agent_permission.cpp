/*
 * Stores one permission level as a word in a file under the cache directory and reads it back.
 * Both directions go through one table of words, so what is written parses to the same level
 * again. A missing file, a failed read or an unknown word yields read_only.
 */
#include <array>

#include "velmora/util-io/file_read.hpp"
#include "velmora/project-manager/agent_files.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"

namespace velmora::project_manager {

namespace {

// The position of a word is the value of its enumerator: to_string indexes with the value and the
// parser casts the index back, so "ask" at index 2 must belong to value 2.
constexpr std::array<std::string_view, 4> permission_words = {"off", "read_only", "ask",
                                                              "allow_edits"};

}  // namespace

std::string_view to_string(AgentPermission permission) {
  return permission_words[static_cast<std::size_t>(permission)];
}

AgentPermission parse_agent_permission(const std::filesystem::path& cache_dir) {
  auto bytes = util_io::read_file_bytes(agent_permission_path(cache_dir));
  if (!bytes) return AgentPermission::read_only;
  std::string_view word = util_io::trim_ascii(*bytes);
  for (std::size_t i = 0; i < permission_words.size(); ++i) {
    if (word == permission_words[i]) return static_cast<AgentPermission>(i);
  }
  return AgentPermission::read_only;
}

std::expected<void, IoError> write_agent_permission(const std::filesystem::path& cache_dir,
                                                    AgentPermission permission) {
  auto written = util_io::write_atomic(agent_permission_path(cache_dir), to_string(permission));
  if (!written) return std::unexpected(IoError{written.error().error, written.error().message()});
  return {};
}

}  // namespace velmora::project_manager
