// The snapshot record of the manifests, its kinds and its errors, and the rules on ids and
// file names. Plain value types and pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::snapshot_service {

inline constexpr std::string_view kLogTarget = "snapshot_service";

enum class SnapshotKind { manual = 0, automatic = 1, pre_rollback = 2 };

// "manual", "auto", "pre_rollback": the manifests' spelling.
std::string_view kind_json_name(SnapshotKind kind);
// "manual", "auto", "pre-rollback": index rows and command replies.
std::string_view kind_display_name(SnapshotKind kind);
// "Manual", "Auto", "PreRollback": log fields.
std::string_view kind_log_name(SnapshotKind kind);

struct SnapshotEntry {
  std::string id;
  std::string node_ulid;
  std::string taken_at;  // YYYY-MM-DDTHH:MM:SS, UTC
  SnapshotKind kind = SnapshotKind::manual;
  std::optional<std::string> label;
  std::string content_hash;
  std::uint64_t word_count = 0;
  std::string file_path;  // relative to the snapshots folder

  bool operator==(const SnapshotEntry&) const = default;
};

// The failure of saving manifests.
struct ManifestError {
  enum class Kind { Io, Json };
  Kind kind = Kind::Io;
  std::string detail;
  // "I/O error: {}", "JSON error: {}"
  std::string message() const;
};

struct SnapshotError {
  enum class Kind { Io, Manifest, NotFound, PreRollback };
  Kind kind = Kind::Io;
  // Io: the system error's text (or the atomic write's); Manifest: the ManifestError's text;
  // NotFound: the id; PreRollback: the text of the error that stopped that snapshot.
  std::string detail;

  static SnapshotError io(std::string detail) { return {Kind::Io, std::move(detail)}; }
  static SnapshotError manifest(const ManifestError& error) { return {Kind::Manifest, error.message()}; }
  static SnapshotError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
  static SnapshotError pre_rollback(const SnapshotError& inner) { return {Kind::PreRollback, inner.message()}; }

  // "I/O error: {}", "manifest error: {}", "snapshot not found: {}",
  // "pre-rollback snapshot failed: {}"
  std::string message() const;
  bool operator==(const SnapshotError&) const = default;
};

// `<installation id>-<ULID>`: exactly 35 bytes with "-" at byte 8. Any other id is legacy.
bool is_current_form_id(std::string_view id);
// Bytes 9 to 34 of a current-form id, the whole id otherwise: the listing's tie-breaker.
std::string_view snapshot_ulid_part(std::string_view id);
// A current-form id made by another installation than `own_installation_id`. Legacy ids are
// nobody's, so never foreign.
bool is_foreign_id(std::string_view id, std::string_view own_installation_id);

// "<taken_at with ':' → '-'>-<id>.md"
std::string snapshot_file_name(std::string_view taken_at, std::string_view id);

// A manifest's file_path may be read or removed only when it names a file directly inside the
// snapshots folder: not empty, not "." or "..", no separator ('/' or '\'), no NUL. Manifests
// reach us from other machines through synchronisation.
bool is_plain_file_name(std::string_view file_path);

}  // namespace velmora::snapshot_service
