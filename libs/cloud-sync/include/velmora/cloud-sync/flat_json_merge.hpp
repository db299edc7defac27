// The key-wise three-way merge of a flat JSON record (settings.json, a folder's .folder.json)
// that both machines changed: the two conflict copies rclone left are merged against the
// version both last agreed on (the record's copy in the cache's sync base), the result replaces
// the project file, and only the agreed keys become the new base, so a key the machines still
// disagree on is reported again at the next merge. Values merge whole (arrays and nested objects
// are never merged inside). Stateless; safe from any thread as long as one file is merged by
// one caller at a time (the synchronisation run is unique).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/fs-watcher/own_write_registry.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::cloud_sync {

inline constexpr std::string_view flat_json_merge_log_target = "cloud_sync::flat_json_merge";
// Emitted (payload null) after a merged settings.json is written: the metadata must be reloaded.
inline constexpr std::string_view project_meta_changed_event = "project-meta-changed";

// The application's event emitter (event name, JSON payload); never fails towards the caller.
using EventEmitter =
    std::function<void(std::string_view event, const util_io::json::Value& payload)>;

// What the merge needs of the application: the watcher's own-write registry, recorded before the
// project file is replaced so that its echo is not reported as an outside edit, and the emitter
// (may be empty: no event is sent).
struct FlatMergeHost {
  fs_watcher::OwnWriteRegistry& own_writes;
  EventEmitter emit_event;
};

// `rel_path` as rclone reported it ("settings.json", ".folder.json", "<folder>/.folder.json",
// possibly with leading "./"); the copies are this machine's version and the other machine's.
// The keys that need the writer's attention, in ascending byte order, once the merged file is
// written; none when nothing was written (a copy unreadable or not an object, the result not
// a valid record, the write failed) and the caller must choose a whole file.
std::optional<std::vector<std::string>> merge_flat_json(
    const std::filesystem::path& project_root, const std::filesystem::path& cache_dir,
    std::string_view rel_path, bool is_folder_record, const std::filesystem::path& local_copy,
    const std::filesystem::path& remote_copy, const FlatMergeHost& host);

// A JSON object, or none for invalid JSON, anything but an object, or a key given twice at the
// top level (which of the two values counts would be a guess). Nested objects are normalized:
// a repeated nested key keeps its last value, members in byte order.
std::optional<util_io::json::Value> parse_json_object(std::string_view text);

// Same type and value; numbers by their stored form (1 and 1.0 differ), arrays in order,
// objects by their key sets and values.
bool json_values_equal(const util_io::json::Value& a, const util_io::json::Value& b);

// The folder a .folder.json belongs to, naming its sync-base copy: every leading "./" removed,
// then the parent folder as text; "" for the project root's record.
std::string folder_key_of(std::string_view rel_path);

}  // namespace velmora::cloud_sync
