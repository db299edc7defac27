// The per-machine cache folder of a project ("<app data>/projects/<id>") and the small files the
// project store keeps in it: synchronisation base copies and the backup-folder override; plus
// the verified copy used to move cache files. Stateless functions; nothing is cached between
// calls and nothing locks: base copies are replaced atomically, so a reader sees a whole copy.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velmora/project-manager/io_error.hpp"

namespace velmora::project_manager {

inline constexpr std::string_view project_cache_log_target = "project_manager::project_cache";

// The application-data folder: $VELMORA_DATA_DIR when set and not empty, else
// $XDG_DATA_HOME/com.velmora.app (an absolute XDG_DATA_HOME only), else
// $HOME/.local/share/com.velmora.app. The error text says why none could be formed.
std::expected<std::filesystem::path, std::string> app_data_dir_from_environment();
// The same rule over `env`, which answers a variable's value, or none when it is unset or empty.
std::expected<std::filesystem::path, std::string> app_data_dir_from_environment(
    const std::function<std::optional<std::string>(std::string_view name)>& env);

// The project's cache folder, created with its parents; none (with a warning) when the
// application-data folder is unknown, the project has no id, or the folder cannot be made.
// Every call looks for the marker again (and writes one when there is none). The cache records
// the folder it serves ("project-root"): when it names another folder that still exists and
// still holds the same marker, `root` is a copy, and gets a new id (its old marker removed) and
// a cache of its own; a moved project (the recorded folder gone) keeps its id and cache. A
// marker written here stays unconfirmed ("marker-unconfirmed") until an open succeeds.
std::optional<std::filesystem::path> project_cache_dir(
    const std::expected<std::filesystem::path, std::string>& app_data_dir,
    const std::filesystem::path& root);

// The copy rule of project_cache_dir applied at once (an archive just imported, say): when the
// cache of `root`'s id records another folder that still exists and holds the same marker,
// `root` gets a fresh id (logged) and the new id is answered; otherwise none, and `root` keeps
// its id (a restore onto the original folder, or a project whose original is gone).
std::optional<std::string> give_copy_its_own_id(const std::filesystem::path& app_data_dir,
                                                const std::filesystem::path& root);

// A successful open or creation: the marker stays whatever happens later.
void confirm_project_cache(const std::filesystem::path& cache_dir);
// A failed open: when the cache folder's marker is unconfirmed and the folder holds nothing but
// the cache's own records and the files named in `also_created` (what the open made in it),
// removes those, the folder and the project's marker of that id. Anything else leaves all in
// place.
void forget_unconfirmed_project_cache(const std::filesystem::path& root,
                                      const std::filesystem::path& cache_dir,
                                      std::span<const std::string> also_created);

// ---- synchronisation base copies ------------------------------------------------------------

// Any failure, a missing copy included, answers none. A document id that is not a well-formed
// ULID has no base copy: reading answers none, writing fails and writes nothing.
std::optional<std::string> read_sync_base_doc(const std::filesystem::path& cache_dir,
                                              std::string_view document_id);
std::optional<std::string> read_sync_base_layout(const std::filesystem::path& cache_dir);

// Create "sync-base/" with its parents, then write the copy atomically.
std::expected<void, IoError> write_sync_base(const std::filesystem::path& cache_dir,
                                             std::string_view document_id,
                                             std::string_view text);
std::expected<void, IoError> write_sync_base_settings(const std::filesystem::path& cache_dir,
                                                      std::string_view text);
std::expected<void, IoError> write_sync_base_folder(const std::filesystem::path& cache_dir,
                                                    std::string_view folder_rel_path,
                                                    std::string_view text);

// ---- backup-folder override -----------------------------------------------------------------

// The trimmed text of "backup-dir"; none when missing, unreadable or blank.
std::optional<std::string> read_backup_dir_override(const std::filesystem::path& cache_dir);
// Stores the trimmed value (no line break), or an empty file for none or a blank value.
std::expected<void, IoError> write_backup_dir_override(const std::filesystem::path& cache_dir,
                                                       const std::optional<std::string>& value);

// ---- copying --------------------------------------------------------------------------------

// Copies `from` over `to` and reads both back; "the copy does not match the original" when they
// differ. A partial destination is left for the caller to remove.
std::expected<void, IoError> copy_verified(const std::filesystem::path& from,
                                           const std::filesystem::path& to);

}  // namespace velmora::project_manager
