// Every path of a project folder and of its per-machine cache folder, computed here and only
// here so that the opener, the commands, synchronisation and the agent host agree on names.
// Pure functions over path values (nothing touches the disk); thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::project_manager {

// ---- names ----------------------------------------------------------------------------------

// Extension of the project folders the application makes and lists ("<name>.velmora").
inline constexpr std::string_view project_folder_extension = "velmora";
inline constexpr std::string_view layout_file_name = "project.json";
inline constexpr std::string_view settings_file_name = "settings.json";
inline constexpr std::string_view readme_file_name = "README-velmora.txt";
inline constexpr std::string_view data_dir_name = ".velmora";
inline constexpr std::string_view folder_meta_file_name = ".folder.json";
inline constexpr std::string_view project_id_marker_prefix = ".velmora-id-";
inline constexpr std::string_view canvas_file_suffix = ".flow.json";
inline constexpr std::string_view index_db_file_name = "index.sqlite";
// The cache files of the index, in the order migration moves them.
inline constexpr std::string_view index_db_file_names[] = {"index.sqlite", "index.sqlite-wal",
                                                           "index.sqlite-shm"};
inline constexpr std::string_view projects_cache_dir_name = "projects";
inline constexpr std::string_view sync_base_dir_name = "sync-base";
inline constexpr std::string_view sync_staging_dir_name = "sync-staging";
inline constexpr std::string_view bisync_baseline_file_name = ".bisync-baseline";
inline constexpr std::string_view backup_dir_override_file_name = "backup-dir";
inline constexpr std::string_view agent_permission_file_name = "agent-permission";
inline constexpr std::string_view agent_activity_file_name = "agent-activity.jsonl";
// The project folder a cache folder serves, so that a copy of the folder (same id marker) is
// told from the folder itself.
inline constexpr std::string_view project_root_record_file_name = "project-root";
// Present while the id marker the cache was made for is new and no open has succeeded with it:
// a failed open then removes the marker and the cache folder it created.
inline constexpr std::string_view unconfirmed_marker_file_name = "marker-unconfirmed";

// ---- the project folder ---------------------------------------------------------------------

// "<parent>/<sanitised name>.velmora": the folder a new project gets when the caller names it
// after the project. A name that sanitises to nothing gives "<parent>/Untitled.velmora".
std::filesystem::path project_folder_for_name(const std::filesystem::path& parent,
                                              std::string_view name);

std::filesystem::path layout_path(const std::filesystem::path& root);    // project.json
std::filesystem::path settings_path(const std::filesystem::path& root);  // settings.json
std::filesystem::path readme_path(const std::filesystem::path& root);    // README-velmora.txt
// "project.json.corrupt-<stamp>": where an unreadable layout is kept before it is replaced.
std::filesystem::path corrupt_layout_copy_path(const std::filesystem::path& root,
                                               std::string_view stamp);
std::filesystem::path trash_dir(const std::filesystem::path& root);     // Trash/
std::filesystem::path data_dir(const std::filesystem::path& root);      // .velmora/
std::filesystem::path snapshots_dir(const std::filesystem::path& root); // .velmora/snapshots/
std::filesystem::path comments_dir(const std::filesystem::path& root);  // .velmora/comments/
// ".velmora/comments/<node ulid>.json"
std::filesystem::path comment_store_path(const std::filesystem::path& root,
                                         std::string_view node_ulid);
// ".velmora/custom-dictionary.dic"
std::filesystem::path custom_dictionary_path(const std::filesystem::path& root);
// "<folder>/.folder.json" for a binder folder's absolute path.
std::filesystem::path folder_meta_path(const std::filesystem::path& folder);
// ".velmora-id-<id>" at the top of the project folder.
std::filesystem::path project_id_marker_path(const std::filesystem::path& root,
                                             std::string_view id);
// A binder node's absolute path from its project-relative "/"-separated path.
std::filesystem::path node_path(const std::filesystem::path& root, std::string_view rel_path);
// Whether a node's path is absolute or goes through "..": project.json comes from other machines
// too, and such a node would have a reader open a file that is not in the project.
bool node_path_leads_outside(std::string_view rel_path);

// ---- the per-machine cache ------------------------------------------------------------------

// "<app data>/projects": the per-machine caches of every project, by project id.
std::filesystem::path cache_folders_path(const std::filesystem::path& app_data_dir);
// "<app data>/projects/<id>"
std::filesystem::path project_cache_path(const std::filesystem::path& app_data_dir,
                                         std::string_view project_id);

// "index.sqlite" in the cache folder when there is one, else in the project's ".velmora/".
std::filesystem::path index_db_path(const std::filesystem::path& root,
                                    const std::optional<std::filesystem::path>& cache_dir);

std::filesystem::path sync_base_dir(const std::filesystem::path& cache_dir);

// "sync-base/<document id>.md"; none unless the id is a well-formed ULID, so that an id taken
// from a file or a caller can never name a path outside "sync-base/".
std::optional<std::filesystem::path> sync_base_doc_path(const std::filesystem::path& cache_dir,
                                                        std::string_view document_id);
// "sync-base/__project_layout__.json"
std::filesystem::path sync_base_layout_path(const std::filesystem::path& cache_dir);
// "sync-base/__settings__.json"
std::filesystem::path sync_base_settings_path(const std::filesystem::path& cache_dir);
// "sync-base/__folder__<escaped rel path>.json"
std::filesystem::path sync_base_path_for(const std::filesystem::path& cache_dir,
                                         std::string_view folder_rel_path);
// "%" → "%25", "/" → "%2F", "\" → "%5C"; every other byte unchanged.
std::string escape_sync_base_rel_path(std::string_view rel_path);

std::filesystem::path backup_dir_override_path(const std::filesystem::path& cache_dir);
std::filesystem::path agent_permission_path(const std::filesystem::path& cache_dir);
std::filesystem::path agent_activity_path(const std::filesystem::path& cache_dir);
std::filesystem::path bisync_baseline_path(const std::filesystem::path& cache_dir);
std::filesystem::path sync_staging_dir(const std::filesystem::path& cache_dir);
std::filesystem::path project_root_record_path(const std::filesystem::path& cache_dir);
std::filesystem::path unconfirmed_marker_path(const std::filesystem::path& cache_dir);

}  // namespace velmora::project_manager
