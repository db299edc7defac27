#include "index_file_scan.hpp"

#include "velmora/binder-model/file_names.hpp"

namespace velmora::project_manager {

namespace fs = std::filesystem;

std::expected<void, std::error_code> collect_project_files(const fs::path& folder,
                                                           std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(ec);
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec);
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // Links are followed; one that leads nowhere is no folder and is judged by its name.
    std::error_code status_error;
    if (it->is_directory(status_error)) {
      // The folders the binder leaves out: conflicts/ holds sync conflicts' losing copies, which
      // carry their document's id and would take over its row.
      if (binder_model::is_excluded_name(name)) continue;
      if (auto walked = collect_project_files(path, out); !walked) return walked;
      continue;
    }
    if (path.extension() == ".md" || detail::is_canvas_file_name(name)) out.push_back(path);
  }
  if (ec) return std::unexpected(ec);
  return {};
}

}  // namespace velmora::project_manager
