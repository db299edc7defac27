// File names of the model files. Kept here until the project path module owns every path.
#pragma once

#include <filesystem>

namespace velmora::project_model::detail {

inline std::filesystem::path layout_file_path(const std::filesystem::path& root) {
  return root / "project.json";
}
inline std::filesystem::path settings_file_path(const std::filesystem::path& root) {
  return root / "settings.json";
}
inline std::filesystem::path folder_meta_file_path(const std::filesystem::path& folder) {
  return folder / ".folder.json";
}

}  // namespace velmora::project_model::detail
