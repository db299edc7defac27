/*
 * Reads and writes the JSON manifests that record which snapshots exist, and picks entries out of
 * a loaded list. Loading merges the legacy manifest and the `manifest-*.json` files of the folder
 * into one list with one entry per id; saving splits the list again and writes back only this
 * installation's entries and the legacy ones. A change is load, edit the vector, save, with
 * lock_snapshot_manifest() held by the caller across all three, or two threads would overwrite
 * each other's entries. That mutex covers this process only, which is why each installation writes
 * a manifest of its own.
 */
#include "velmora/snapshot-service/manifest.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/rename_no_replace.hpp"
#include "velmora/util-io/timestamp.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::snapshot_service {

namespace fs = std::filesystem;
namespace json = util_io::json;

namespace {

// In the order of SnapshotKind's values 0 to 2, and spelled as kind_json_name() writes them, so
// that a saved entry reads back with the same kind.
constexpr std::string_view kKindNames[] = {"manual", "auto", "pre_rollback"};

// Only the label may be missing. A failure in another field gives an error for the entry instead
// of a half-filled one.
json::Result<SnapshotEntry> read_entry(const json::Value& v) {
  SnapshotEntry e;
  auto read = json::read_object(
      v, "struct SnapshotEntry",
      {json::required("id", [&](const json::Value& x) { return json::assign(e.id, json::get_string(x)); }),
       json::required("node_ulid", [&](const json::Value& x) { return json::assign(e.node_ulid, json::get_string(x)); }),
       json::required("taken_at", [&](const json::Value& x) { return json::assign(e.taken_at, json::get_string(x)); }),
       json::required("kind",
                      [&](const json::Value& x) { return json::assign(e.kind, json::get_enum<SnapshotKind>(x, kKindNames)); }),
       json::optional("label",
                      [&](const json::Value& x) { return json::assign(e.label, json::get_optional(x, json::get_string)); }),
       json::required("content_hash",
                      [&](const json::Value& x) { return json::assign(e.content_hash, json::get_string(x)); }),
       json::required("word_count", [&](const json::Value& x) { return json::assign(e.word_count, json::get_u64(x)); }),
       json::required("file_path", [&](const json::Value& x) { return json::assign(e.file_path, json::get_string(x)); })});
  if (!read) return std::unexpected(read.error());
  return e;
}

// A missing file, a failed read and malformed JSON all come back as nullopt; unreadable() is what
// tells a missing file from a damaged one.
std::optional<std::vector<SnapshotEntry>> read_manifest_file(const fs::path& path) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  auto entries = parse_manifest(*bytes);
  if (!entries) return std::nullopt;
  return std::move(*entries);
}

// The file exists and its entries cannot be read: replacing it would lose them.
bool unreadable(const fs::path& path) {
  // The status is that of the path itself, links not followed. A missing manifest or anything but
  // a regular file answers false, so the first save in a new folder moves nothing aside.
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return false;
  return !read_manifest_file(path).has_value();
}

// Keeps a damaged manifest under a new name. The name no longer ends in ".json", so
// load_snapshot_manifest() does not pick it up again. The stamp's colons become dashes because
// Windows file names cannot hold them.
void move_aside(const fs::path& path) {
  std::string stamp = util_io::now_timestamp();
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  const std::string base = path.filename().string() + ".corrupt-" + stamp;
  fs::path target = path.parent_path() / base;
  std::error_code ec = util_io::rename_no_replace(path, target);
  // Two failures within the same second would want the same name, so a taken name is retried with
  // "-2" up to "-99". Any other error ends the loop at once, since another name would not cure it.
  for (int n = 2; ec == std::errc::file_exists && n < 100; ++n) {
    target = path.parent_path() / (base + "-" + std::to_string(n));
    ec = util_io::rename_no_replace(path, target);
  }
  if (ec) {
    util_io::log_warn(kLogTarget, "unreadable snapshot manifest {} could not be moved aside: {}",
                      util_io::path_display(path), ec.message());
  } else {
    util_io::log_warn(kLogTarget, "unreadable snapshot manifest {} moved aside to {}", util_io::path_display(path),
                      util_io::path_display(target));
  }
}

std::expected<void, ManifestError> write_manifest(const fs::path& path, const std::vector<SnapshotEntry>& entries) {
  // This has to come before the atomic write, which puts the new content in the old file's place.
  if (unreadable(path)) move_aside(path);
  auto written = util_io::write_atomic(path, serialize_manifest(entries));
  if (!written) return std::unexpected(ManifestError{ManifestError::Kind::Io, written.error().message()});
  return {};
}

}  // namespace

// load_snapshot_manifest() finds these files by the "manifest-" prefix and the ".json" suffix, so
// both ends of the name must change together with it.
std::string own_manifest_name(std::string_view installation_id) {
  return "manifest-" + std::string(installation_id) + ".json";
}

std::string serialize_manifest(const std::vector<SnapshotEntry>& entries) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("entries");
  w.begin_array();
  for (const SnapshotEntry& e : entries) {
    w.begin_object();
    w.key("id");
    w.string(e.id);
    w.key("node_ulid");
    w.string(e.node_ulid);
    w.key("taken_at");
    w.string(e.taken_at);
    w.key("kind");
    w.string(kind_json_name(e.kind));
    w.key("label");
    // An absent label is written as null instead of being left out; read_entry() accepts either
    // form.
    if (e.label) {
      w.string(*e.label);
    } else {
      w.null();
    }
    w.key("content_hash");
    w.string(e.content_hash);
    w.key("word_count");
    w.u64(e.word_count);
    w.key("file_path");
    w.string(e.file_path);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return out;
}

// An empty "entries" list is a valid manifest and gives an empty vector, not an error;
// write_manifest() relies on that difference when it decides whether a file is damaged.
std::expected<std::vector<SnapshotEntry>, std::string> parse_manifest(std::string_view text) {
  auto root = json::parse(text);
  if (!root) return std::unexpected(root.error().message());
  std::vector<SnapshotEntry> entries;
  auto read = json::read_object(*root, "struct SnapshotManifest",
                                {json::required("entries", [&](const json::Value& v) {
                                  return json::assign(entries, json::get_list(v, read_entry));
                                })});
  if (!read) return std::unexpected(read.error().message());
  return entries;
}

// Never fails: manifests that cannot be read are skipped, and a missing folder gives an empty
// list. The map leaves one entry per id and returns them in ascending id order, not by time;
// entries_for_node() does the sorting by time.
std::vector<SnapshotEntry> load_snapshot_manifest(const fs::path& folder) {
  std::map<std::string, SnapshotEntry> merged;
  const auto insert = [&](std::vector<SnapshotEntry> entries) {
    for (SnapshotEntry& e : entries) {
      // The key is copied out first because the entry holding it is moved in the same call.
      std::string id = e.id;
      merged.insert_or_assign(std::move(id), std::move(e));
    }
  };
  // The legacy manifest goes in first, so an entry with the same id in an installation's manifest
  // replaces it.
  if (auto legacy = read_manifest_file(folder / kLegacyManifestName)) insert(std::move(*legacy));

  std::vector<fs::path> manifests;
  std::error_code ec;
  // With the error_code forms a missing folder sets `ec` and ends the loop instead of throwing.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("manifest-") && name.ends_with(".json")) manifests.push_back(it->path());
  }
  // A fixed order, so that which file wins for a repeated id does not depend on the listing.
  std::sort(manifests.begin(), manifests.end());
  // Later files win: an id found in both manifest-aaaaaaaa.json and manifest-bbbbbbbb.json keeps
  // the entry of the second.
  for (const fs::path& path : manifests) {
    if (auto entries = read_manifest_file(path)) insert(std::move(*entries));
  }

  std::vector<SnapshotEntry> out;
  out.reserve(merged.size());
  for (auto& [id, entry] : merged) out.push_back(std::move(entry));
  return out;
}

// `entries` must be the full list from load_snapshot_manifest() with the change applied, not one
// document's entries: an own entry absent from it disappears from disk. The two files are written
// one after the other, so an error on the legacy file comes after the own manifest has already
// been replaced.
std::expected<void, ManifestError> save_snapshot_manifest(const std::vector<SnapshotEntry>& entries,
                                                          const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ManifestError{ManifestError::Kind::Io, ec.message()});

  const std::string own_id = document_revision::installer_id();
  std::vector<SnapshotEntry> own, legacy;
  for (const SnapshotEntry& e : entries) {
    // With the own id "ab12cd34", an id "ab12cd34-" plus 26 characters goes to `own`, "old-7" to
    // `legacy`, and "ffff0000-" plus 26 characters to neither, since the installation that made it
    // keeps that entry in its own manifest.
    if (!is_current_form_id(e.id)) {
      legacy.push_back(e);
    } else if (std::string_view(e.id).substr(0, 8) == own_id) {
      own.push_back(e);
    }
  }
  // Written even when `own` is empty; otherwise deleting the last own snapshot would leave its
  // entry on disk.
  if (auto written = write_manifest(folder / own_manifest_name(own_id), own); !written) return written;

  const fs::path legacy_path = folder / kLegacyManifestName;
  bool write_legacy = !legacy.empty();
  if (!write_legacy) {
    // The last legacy entry was removed: rewrite the file, or it would be listed again.
    auto on_disk = read_manifest_file(legacy_path);
    // A legacy file that is missing, damaged or already empty is left alone here.
    write_legacy = on_disk && !on_disk->empty();
  }
  if (write_legacy) return write_manifest(legacy_path, legacy);
  return {};
}

// The pointers lead into `entries` and hold only until that vector is changed or destroyed.
std::vector<const SnapshotEntry*> entries_for_node(const std::vector<SnapshotEntry>& entries,
                                                   std::string_view node_ulid) {
  std::vector<const SnapshotEntry*> out;
  for (const SnapshotEntry& e : entries) {
    if (e.node_ulid == node_ulid) out.push_back(&e);
  }
  std::stable_sort(out.begin(), out.end(), [](const SnapshotEntry* a, const SnapshotEntry* b) {
    // The stamps have a fixed width with the largest unit first, so comparing them as text
    // compares the times. Stamps stop at seconds; within one second the ULID decides, as its
    // leading characters encode milliseconds.
    if (a->taken_at != b->taken_at) return a->taken_at > b->taken_at;
    return snapshot_ulid_part(a->id) > snapshot_ulid_part(b->id);
  });
  return out;
}

// The result points into `entries`, or is null for an unknown id; callers must be done with it
// before they remove an entry.
const SnapshotEntry* find_snapshot_entry(const std::vector<SnapshotEntry>& entries, std::string_view id) {
  for (const SnapshotEntry& e : entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Erasing shifts the later entries, so pointers from find_snapshot_entry() and entries_for_node()
// are invalid afterwards. An unknown id changes nothing.
void remove_snapshot_entry(std::vector<SnapshotEntry>& entries, std::string_view id) {
  std::erase_if(entries, [&](const SnapshotEntry& e) { return e.id == id; });
}

// One mutex serves every project in the process. It is not recursive and the load and save
// functions do not take it, so the caller locks exactly once; calling take_snapshot() or
// delete_snapshot() while holding it would block the thread on itself.
std::unique_lock<std::mutex> lock_snapshot_manifest() {
  static std::mutex mutex;
  return std::unique_lock(mutex);
}

}  // namespace velmora::snapshot_service
