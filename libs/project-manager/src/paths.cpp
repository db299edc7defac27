/*
 * Builds the paths of a project's files by joining names, without touching the disk, so a returned
 * path need not exist. Paths that belong to the project start at `root`; those kept outside it
 * start at the app-data folder, go through project_cache_path, and that result is the `cache_dir`
 * the sync and marker helpers take.
 */
#include "velmora/project-manager/paths.hpp"

#include <algorithm>
#include <string>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

namespace {

fs::path sv(std::string_view name) { return fs::path(std::string(name)); }

}  // namespace

fs::path project_folder_for_name(const fs::path& parent, std::string_view name) {
  std::string stem = binder_model::sanitize_file_name(name);
  // A name with nothing left after sanitizing would otherwise give a folder that is all extension.
  if (stem.empty()) stem = "Untitled";
  return parent / (stem + "." + std::string(project_folder_extension));
}

fs::path layout_path(const fs::path& root) { return root / sv(layout_file_name); }
fs::path settings_path(const fs::path& root) { return root / sv(settings_file_name); }
fs::path readme_path(const fs::path& root) { return root / sv(readme_file_name); }

// The stamp goes after the full layout name, so the copy lies beside the original and different
// stamps give different copies.
fs::path corrupt_layout_copy_path(const fs::path& root, std::string_view stamp) {
  return root / (std::string(layout_file_name) + ".corrupt-" + std::string(stamp));
}

fs::path trash_dir(const fs::path& root) { return root / sv(binder_model::trash_folder_name); }
fs::path data_dir(const fs::path& root) { return root / sv(data_dir_name); }
fs::path snapshots_dir(const fs::path& root) { return data_dir(root) / "snapshots"; }
fs::path comments_dir(const fs::path& root) { return data_dir(root) / "comments"; }

fs::path comment_store_path(const fs::path& root, std::string_view node_ulid) {
  return comments_dir(root) / (std::string(node_ulid) + ".json");
}

fs::path custom_dictionary_path(const fs::path& root) {
  return data_dir(root) / "custom-dictionary.dic";
}

fs::path folder_meta_path(const fs::path& folder) { return folder / sv(folder_meta_file_name); }

// The id is carried by the file name itself; project_id_of_marker_name reads it back by cutting
// off the same prefix.
fs::path project_id_marker_path(const fs::path& root, std::string_view id) {
  return root / (std::string(project_id_marker_prefix) + std::string(id));
}

fs::path node_path(const fs::path& root, std::string_view rel_path) {
  return root / sv(rel_path);
}

// Joining an absolute path with `/` drops the root, and a ".." part climbs out of it. Parts are
// compared whole: "a/../b" is reported, "a..b" is not.
bool node_path_leads_outside(std::string_view rel_path) {
  const fs::path p{std::string(rel_path)};
  if (p.has_root_path()) return true;
  return std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
}

fs::path cache_folders_path(const fs::path& app_data_dir) { return app_data_dir / sv(projects_cache_dir_name); }

// The id becomes a folder name, so it must satisfy is_valid_project_id before it gets here.
fs::path project_cache_path(const fs::path& app_data_dir, std::string_view project_id) {
  return cache_folders_path(app_data_dir) / sv(project_id);
}

// Without a cache folder the index falls back to the data folder inside the project.
fs::path index_db_path(const fs::path& root, const std::optional<fs::path>& cache_dir) {
  if (cache_dir) return *cache_dir / sv(index_db_file_name);
  return data_dir(root) / sv(index_db_file_name);
}

fs::path sync_base_dir(const fs::path& cache_dir) { return cache_dir / sv(sync_base_dir_name); }

std::optional<fs::path> sync_base_doc_path(const fs::path& cache_dir, std::string_view document_id) {
  // A well-formed ULID holds no separator or dot, so the id cannot change the folder the file
  // lands in.
  if (!util_io::is_well_formed_ulid(document_id)) return std::nullopt;
  return sync_base_dir(cache_dir) / (std::string(document_id) + ".md");
}

fs::path sync_base_layout_path(const fs::path& cache_dir) {
  return sync_base_dir(cache_dir) / "__project_layout__.json";
}

fs::path sync_base_settings_path(const fs::path& cache_dir) {
  return sync_base_dir(cache_dir) / "__settings__.json";
}

// Turns a relative path into a single file name. Escaping '%' as well keeps different paths apart:
// "a/b" becomes "a%2Fb", while a folder really called "a%2Fb" becomes "a%252Fb".
std::string escape_sync_base_rel_path(std::string_view rel_path) {
  std::string out;
  out.reserve(rel_path.size());
  for (char c : rel_path) {
    switch (c) {
      case '%': out += "%25"; break;
      case '/': out += "%2F"; break;
      case '\\': out += "%5C"; break;
      default: out += c;
    }
  }
  return out;
}

fs::path sync_base_path_for(const fs::path& cache_dir, std::string_view folder_rel_path) {
  return sync_base_dir(cache_dir) /
         ("__folder__" + escape_sync_base_rel_path(folder_rel_path) + ".json");
}

fs::path backup_dir_override_path(const fs::path& cache_dir) {
  return cache_dir / sv(backup_dir_override_file_name);
}
fs::path agent_permission_path(const fs::path& cache_dir) {
  return cache_dir / sv(agent_permission_file_name);
}
fs::path agent_activity_path(const fs::path& cache_dir) {
  return cache_dir / sv(agent_activity_file_name);
}
fs::path bisync_baseline_path(const fs::path& cache_dir) {
  return cache_dir / sv(bisync_baseline_file_name);
}
fs::path sync_staging_dir(const fs::path& cache_dir) {
  return cache_dir / sv(sync_staging_dir_name);
}
fs::path project_root_record_path(const fs::path& cache_dir) {
  return cache_dir / sv(project_root_record_file_name);
}
// Present from the making of a new id until confirm_project_cache removes it;
// forget_unconfirmed_project_cache acts only while it exists.
fs::path unconfirmed_marker_path(const fs::path& cache_dir) {
  return cache_dir / sv(unconfirmed_marker_file_name);
}

}  // namespace velmora::project_manager
