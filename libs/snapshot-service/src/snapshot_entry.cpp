/*
 * Turns snapshot kinds and errors into text and holds the rules for ids and file names that the
 * manifest, restore and retention code share. Everything here works on its arguments alone.
 */
#include "velmora/snapshot-service/snapshot_entry.hpp"

namespace velmora::snapshot_service {

std::string_view kind_json_name(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::manual: return "manual";
    case SnapshotKind::automatic: return "auto";
    case SnapshotKind::pre_rollback: return "pre_rollback";
  }
  // Reached only by a value outside the enumeration, since the switch covers all three kinds.
  return "manual";
}

std::string_view kind_display_name(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::manual: return "manual";
    case SnapshotKind::automatic: return "auto";
    case SnapshotKind::pre_rollback: return "pre-rollback";
  }
  return "manual";
}

std::string_view kind_log_name(SnapshotKind kind) {
  switch (kind) {
    case SnapshotKind::manual: return "Manual";
    case SnapshotKind::automatic: return "Auto";
    case SnapshotKind::pre_rollback: return "PreRollback";
  }
  return "Manual";
}

std::string ManifestError::message() const {
  return (kind == Kind::Io ? "I/O error: " : "JSON error: ") + detail;
}

// Wrapped errors keep their own prefix: an Io error "disk full" inside PreRollback reads
// "pre-rollback snapshot failed: I/O error: disk full".
std::string SnapshotError::message() const {
  switch (kind) {
    case Kind::Io: return "I/O error: " + detail;
    case Kind::Manifest: return "manifest error: " + detail;
    case Kind::NotFound: return "snapshot not found: " + detail;
    case Kind::PreRollback: return "pre-rollback snapshot failed: " + detail;
  }
  return detail;
}

// Only length and dash are tested, not the characters. The length comes first, which keeps id[8]
// in range for short ids.
bool is_current_form_id(std::string_view id) { return id.size() == 35 && id[8] == '-'; }

std::string_view snapshot_ulid_part(std::string_view id) {
  return is_current_form_id(id) ? id.substr(9) : id;
}

// The first eight bytes are compared with the whole of own_installation_id, so a longer or shorter
// value would make each current-form id foreign.
bool is_foreign_id(std::string_view id, std::string_view own_installation_id) {
  return is_current_form_id(id) && id.substr(0, 8) != own_installation_id;
}

// A time of 10:20:30 becomes 10-20-30, as Windows allows no colon in a file name. The id keeps two
// snapshots of the same second apart.
std::string snapshot_file_name(std::string_view taken_at, std::string_view id) {
  std::string name(taken_at);
  for (char& c : name) {
    if (c == ':') c = '-';
  }
  name += '-';
  name += id;
  name += ".md";
  return name;
}

bool is_plain_file_name(std::string_view file_path) {
  if (file_path.empty() || file_path == "." || file_path == "..") return false;
  // The length 3 is needed: built from the literal alone, the view would end before the NUL and
  // not search for it. Both separators are refused on every platform, because a manifest may have
  // been written on another one.
  return file_path.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace velmora::snapshot_service
