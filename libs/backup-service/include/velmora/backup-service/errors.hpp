// The error records of the backup operations. Each case carries the inner error's text; the
// message() forms are what callers show and nest.
#pragma once

#include <string>

namespace velmora::backup_service {

struct BackupManifestError {
  enum class Kind { Io, Json };
  Kind kind = Kind::Io;
  std::string detail;
  std::string message() const;  // "I/O error: {}" / "JSON error: {}"
};

struct BackupError {
  enum class Kind { Io, Zip, Manifest };
  Kind kind = Kind::Io;
  std::string detail;
  std::string message() const;  // "I/O error: {}" / "ZIP error: {}" / "Manifest error: {}"
  static BackupError io(std::string d) { return {Kind::Io, std::move(d)}; }
  static BackupError zip(std::string d) { return {Kind::Zip, std::move(d)}; }
  static BackupError manifest(const BackupManifestError& e) { return {Kind::Manifest, e.message()}; }
};

// Failures of extraction (Io and Zip only) and of a restore.
struct RestoreError {
  enum class Kind { Io, Zip, Backup };
  Kind kind = Kind::Io;
  std::string detail;
  // "I/O error: {}" / "ZIP error: {}" / "Backup error during pre-restore safety backup: {}"
  std::string message() const;
};

struct ArchiveError {
  enum class Kind { Io, Zip };
  Kind kind = Kind::Io;
  std::string detail;
  std::string message() const;  // "I/O error: {}" / "ZIP error: {}"
};

}  // namespace velmora::backup_service
