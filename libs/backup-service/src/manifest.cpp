/*
 * Reads and writes the JSON manifest that lists a folder's archives and the project they belong
 * to. Loading goes from file bytes through json::parse to read_manifest and read_entry, which
 * check the shape while filling the structs; saving serializes the whole struct and replaces the
 * file's content. No lock is taken here, so a caller that loads, changes and saves must keep
 * others out meanwhile, as create_backup does with lock_backups_dir.
 */
#include "velmora/backup-service/manifest.hpp"

#include <system_error>

#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"

namespace velmora::backup_service {

namespace fs = std::filesystem;
namespace json = util_io::json;

// Tests only the frame of the name, not the stamp: "backup-.zip", 11 characters, is the shortest
// accepted. Refusing separators and NUL keeps an accepted name a single path component when it is
// joined to a folder.
bool is_backup_file_name(std::string_view name) {
  constexpr std::string_view prefix = "backup-", suffix = ".zip";
  if (name.size() < prefix.size() + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

namespace {

json::Result<BackupEntry> read_entry(const json::Value& v) {
  BackupEntry e;
  if (v.is_array()) {
    // The record's array form: the four values in key order.
    const auto& items = v.items();
    // The array form has no keys to tell values apart, so position decides and a shorter or longer
    // array is refused rather than partly read.
    if (items.size() != 4) {
      return std::unexpected(json::custom(
          v, "invalid length " + std::to_string(items.size()) + ", expected struct BackupEntry with 4 elements"));
    }
    if (auto s = json::assign(e.filename, json::get_string(items[0])); !s) return std::unexpected(s.error());
    if (auto s = json::assign(e.created_at, json::get_string(items[1])); !s) return std::unexpected(s.error());
    if (auto s = json::assign(e.label, json::get_string(items[2])); !s) return std::unexpected(s.error());
    if (auto s = json::assign(e.size_bytes, json::get_u64(items[3])); !s) return std::unexpected(s.error());
    return e;
  }
  // The callbacks fill e by reference while the object is read, so e is complete only once the
  // status has been checked.
  auto status = json::read_object(
      v, "struct BackupEntry",
      {json::required("filename", [&](const json::Value& x) { return json::assign(e.filename, json::get_string(x)); }),
       json::required("created_at", [&](const json::Value& x) { return json::assign(e.created_at, json::get_string(x)); }),
       json::required("label", [&](const json::Value& x) { return json::assign(e.label, json::get_string(x)); }),
       json::required("size_bytes", [&](const json::Value& x) { return json::assign(e.size_bytes, json::get_u64(x)); })});
  if (!status) return std::unexpected(status.error());
  return e;
}

json::Result<std::optional<std::string>> read_root(const json::Value& v) {
  return json::get_optional(v, json::get_string);
}

json::Result<BackupManifest> read_manifest(const json::Value& v) {
  BackupManifest m;
  if (v.is_array()) {
    const auto& items = v.items();
    // One element is enough, since the root is optional in the object form too: [[]] reads as no
    // entries and no root.
    if (items.empty() || items.size() > 2) {
      return std::unexpected(json::custom(
          v, "invalid length " + std::to_string(items.size()) + ", expected struct BackupManifest with 2 elements"));
    }
    if (auto s = json::assign(m.entries, json::get_list(items[0], read_entry)); !s) return std::unexpected(s.error());
    if (items.size() == 2) {
      if (auto s = json::assign(m.project_root, read_root(items[1])); !s) return std::unexpected(s.error());
    }
    return m;
  }
  auto status = json::read_object(
      v, "struct BackupManifest",
      {json::required("entries", [&](const json::Value& x) { return json::assign(m.entries, json::get_list(x, read_entry)); }),
       json::optional("project_root", [&](const json::Value& x) { return json::assign(m.project_root, read_root(x)); })});
  if (!status) return std::unexpected(status.error());
  return m;
}

}  // namespace

// Bad syntax and a wrong shape both come back as Kind::Json. create_backup relies on that: it sets
// aside a manifest with this kind of error, while an Io error makes the backup fail and leaves the
// file where it is.
std::expected<BackupManifest, BackupManifestError> parse_manifest(std::string_view bytes) {
  auto value = json::parse(bytes);
  if (!value) return std::unexpected(BackupManifestError{BackupManifestError::Kind::Json, value.error().message()});
  auto manifest = read_manifest(*value);
  if (!manifest) {
    return std::unexpected(BackupManifestError{BackupManifestError::Kind::Json, manifest.error().message()});
  }
  return std::move(*manifest);
}

std::string serialize_manifest(const BackupManifest& manifest) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("entries");
  w.begin_array();
  for (const BackupEntry& e : manifest.entries) {
    w.begin_object();
    w.key("filename");
    w.string(e.filename);
    w.key("created_at");
    w.string(e.created_at);
    w.key("label");
    w.string(e.label);
    w.key("size_bytes");
    w.u64(e.size_bytes);
    w.end_object();
  }
  w.end_array();
  // The key is left out when no root is known; read_manifest treats it as optional, so the
  // manifest reads back the same.
  if (manifest.project_root) {
    w.key("project_root");
    w.string(*manifest.project_root);
  }
  w.end_object();
  return out;
}

std::expected<BackupManifest, BackupManifestError> load_manifest(const fs::path& backups_dir) {
  const fs::path path = backups_dir / manifest_file_name;
  std::error_code ec;
  (void)fs::status(path, ec);
  // A folder without a manifest counts as one with no backups, which lets the first backup start
  // from an empty list. A path whose status cannot be determined for another reason ends up here
  // as well.
  if (ec) return BackupManifest{};
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::unexpected(BackupManifestError{BackupManifestError::Kind::Io, bytes.error().message()});
  return parse_manifest(*bytes);
}

std::expected<void, BackupManifestError> save_manifest(const fs::path& backups_dir, const BackupManifest& manifest) {
  std::error_code ec;
  fs::create_directories(backups_dir, ec);
  if (ec) return std::unexpected(BackupManifestError{BackupManifestError::Kind::Io, ec.message()});
  auto written = util_io::write_atomic(backups_dir / manifest_file_name, serialize_manifest(manifest));
  if (!written) return std::unexpected(BackupManifestError{BackupManifestError::Kind::Io, written.error().message()});
  return {};
}

}  // namespace velmora::backup_service
