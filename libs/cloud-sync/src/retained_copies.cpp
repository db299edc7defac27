/*
 * Saves bytes as a named file in the project's conflicts folder, and can save the current
 * project.json there by reading it and passing its bytes on. Neither function reports failure to
 * its caller: a problem is logged as a warning and the copy is simply not made.
 */
#include "velmora/cloud-sync/retained_copies.hpp"

#include <system_error>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::cloud_sync {

namespace fs = std::filesystem;

void retain_conflict_copy(const fs::path& root, std::string_view name, std::string_view bytes) {
  const fs::path dir = project_manager::node_path(root, binder_model::conflicts_folder_name);
  std::error_code ec;
  // A folder that already exists is not an error here, so repeated calls go on to the write.
  fs::create_directories(dir, ec);
  if (ec) {
    util_io::log_warn(layout_reconcile_log_target,
                      "layout reconcile: could not create conflicts dir: {}", ec.message());
    return;
  }
  if (auto written = util_io::write_atomic(dir / fs::path(std::string(name)), bytes); !written) {
    util_io::log_warn(layout_reconcile_log_target, "layout reconcile: could not retain {}: {}",
                      name, written.error().message());
  }
}

// Copies whatever project.json holds at the moment of the call, so it has to run before the layout
// is replaced.
void retain_local_layout(const fs::path& root) {
  auto bytes = util_io::read_file_bytes(project_manager::layout_path(root));
  if (!bytes) {
    util_io::log_warn(layout_reconcile_log_target,
                      "layout reconcile: could not read project.json to retain a copy of it: {}",
                      bytes.error().message());
    return;
  }
  retain_conflict_copy(root, retained_local_layout_name, *bytes);
}

}  // namespace velmora::cloud_sync
