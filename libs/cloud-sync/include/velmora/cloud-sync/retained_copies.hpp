// Versions of project.json that lose a layout reconcile, kept as files under the project's
// "conflicts" folder so the writer can still find them. Never fail towards the caller: every
// failure is a logged warning and the copy is missing. Safe from any thread (atomic writes).
#pragma once

#include <filesystem>
#include <string_view>

namespace velmora::cloud_sync {

inline constexpr std::string_view layout_reconcile_log_target = "cloud_sync::layout_reconcile";

// The retained names in use.
inline constexpr std::string_view retained_local_layout_name = "project.json.local";
inline constexpr std::string_view retained_remote_layout_name = "project.json.remote";
inline constexpr std::string_view retained_superseded_layout_name =
    "project.json.remote-superseded";

// "<root>/conflicts/<name>" (folder created as needed), replacing an earlier copy.
void retain_conflict_copy(const std::filesystem::path& root, std::string_view name,
                          std::string_view bytes);

// The current project.json as "project.json.local".
void retain_local_layout(const std::filesystem::path& root);

}  // namespace velmora::cloud_sync
