// Backups' wire objects.
#include "velmora/command-api/json_bridge.hpp"

#include "velmora/command-api/backup_ops.hpp"

namespace velmora::command_api {

Json backup_entry_to_json(const BackupEntry& e) {
  return Json{{"filename", e.filename}, {"created_at", e.created_at}, {"label", e.label}, {"size_bytes", e.size_bytes}};
}

Json backup_dir_view_to_json(const BackupDirView& view) {
  // "override" is written in both cases: it is null when no override directory is set, so a reader
  // can tell that state from a missing key.
  return Json{{"override", view.override_dir ? Json(*view.override_dir) : Json(nullptr)}, {"effective", view.effective}};
}

}  // namespace velmora::command_api
