#include "document_write_moved.hpp"

#include <system_error>
#include <vector>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/conflict_copy.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::command_api::document_write_detail {

namespace fs = std::filesystem;

std::optional<std::string> find_moved_document(const fs::path& root, std::string_view ulid,
                                               std::string_view expected_hash) {
  std::vector<std::string> carrying;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    const std::string rel = binder_model::normalize_rel_path(root, entry.path());
    std::error_code kind_ec;
    if (is_ignored_path(rel)) {
      if (entry.is_directory(kind_ec)) it.disable_recursion_pending();
      continue;
    }
    if (entry.is_symlink(kind_ec) || !entry.is_regular_file(kind_ec) || entry.path().extension() != ".md") continue;
    // A synchronisation tool's copy is merged or surfaced by the watcher, never taken for the
    // document itself.
    if (is_conflict_copy_name(rel)) continue;
    const project_manager::ClaimedId claimed = project_manager::read_claimed_id(entry.path(), "document");
    if (claimed.kind == project_manager::ClaimedId::Kind::id && claimed.id == ulid) carrying.push_back(rel);
  }
  if (carrying.size() == 1) return carrying.front();
  // A copy beside the renamed file carries the id too: the version the writer read tells them
  // apart, and without it none is taken for the document.
  std::optional<std::string> read_version;
  for (const std::string& rel : carrying) {
    auto bytes = util_io::read_file_bytes(root / rel);
    if (!bytes || util_io::content_hash(*bytes) != expected_hash) continue;
    if (read_version) return std::nullopt;
    read_version = rel;
  }
  return read_version;
}

}  // namespace velmora::command_api::document_write_detail
