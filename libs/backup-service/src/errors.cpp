/*
 * Turns the service's error values into text for display: a prefix chosen by kind, followed by the
 * stored detail unchanged.
 */
#include "velmora/backup-service/errors.hpp"

namespace velmora::backup_service {

std::string BackupManifestError::message() const {
  return (kind == Kind::Io ? "I/O error: " : "JSON error: ") + detail;
}

std::string BackupError::message() const {
  switch (kind) {
    case Kind::Io: return "I/O error: " + detail;
    case Kind::Zip: return "ZIP error: " + detail;
    case Kind::Manifest: return "Manifest error: " + detail;
  }
  // Reached only by a kind that has no case above; the detail then stands without a prefix.
  return detail;
}

std::string RestoreError::message() const {
  switch (kind) {
    case Kind::Io: return "I/O error: " + detail;
    case Kind::Zip: return "ZIP error: " + detail;
    case Kind::Backup: return "Backup error during pre-restore safety backup: " + detail;
  }
  return detail;
}

std::string ArchiveError::message() const {
  return (kind == Kind::Io ? "I/O error: " : "ZIP error: ") + detail;
}

}  // namespace velmora::backup_service
