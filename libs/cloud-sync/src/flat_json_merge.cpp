// Key-wise merge of settings.json and .folder.json against their sync-base copies.

#include "velmora/cloud-sync/flat_json_merge.hpp"

#include <map>
#include <set>
#include <unordered_set>

#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::cloud_sync {

namespace fs = std::filesystem;
namespace json = util_io::json;
using json::Value;

namespace {

using Object = std::map<std::string, Value>;  // std::string orders keys by unsigned bytes

// Returns a view into the argument, so the caller's text must outlive it. The loop handles
// repeated prefixes: "././a" gives "a".
std::string_view without_leading_dot_slash(std::string_view rel_path) {
  while (rel_path.starts_with("./")) rel_path.remove_prefix(2);
  return rel_path;
}

// An unreadable file and one that is not valid UTF-8 give the same empty result.
std::optional<std::string> read_text(const fs::path& path) {
  auto bytes = util_io::read_file_bytes(path);
  if (!bytes || !util_io::is_valid_utf8(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

std::optional<Object> read_object(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto value = parse_json_object(*text);
  if (!value) return std::nullopt;
  Object out;
  // Moving the members out is fine because the parsed value is local. No key is lost to emplace,
  // since parse_json_object has already refused repeated top-level keys.
  for (json::Member& m : value->members()) out.emplace(std::move(m.key), std::move(m.value));
  return out;
}

// Null means the key is absent; a key whose value is JSON null gives a real pointer. The pointer
// is valid only as long as the map is.
const Value* find(const Object* object, const std::string& key) {
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

// Both pointers must be non-null; merge tests for presence before calling.
bool same(const Value* a, const Value* b) { return json_values_equal(*a, *b); }

struct Merged {
  Object object;
  std::vector<std::string> conflicting;
};

// One change wins; the same change on both is taken; different changes keep this machine's value
// and flag the key; a removal holds only where the other side left the value as it was.
Merged merge(const std::optional<Object>& ancestor, const Object& local, const Object& remote) {
  // The union of all keys, so each is decided once. The set's order also gives the conflicting
  // keys their ascending byte order.
  std::set<std::string> keys;
  for (const Object* side : {&local, &remote}) {
    for (const auto& [key, value] : *side) keys.insert(key);
  }
  if (ancestor) {
    for (const auto& [key, value] : *ancestor) keys.insert(key);
  }
  Merged out;
  for (const std::string& key : keys) {
    const Value* a = find(ancestor ? &*ancestor : nullptr, key);
    const Value* l = find(&local, key);
    const Value* r = find(&remote, key);
    const Value* taken = nullptr;
    bool conflicting = false;
    // With an ancestor value of 1: local 1 and remote 3 give 3; local 2 and remote 1 give 2; local
    // 2 and remote 3 give 2, flagged; 2 on both sides gives 2, not flagged.
    if (a) {
      if (l && r) {
        if (same(l, a)) {
          taken = same(r, a) ? l : r;
        } else {
          taken = l;
          conflicting = !same(r, a) && !same(l, r);
        }
      } else if (l) {
        // The other machine removed the key. If the value here still equals the ancestor's,
        // nothing is taken and the removal holds; if it was edited, the edit survives and is
        // flagged. The next branch mirrors this for the remote side.
        if (!same(l, a)) {
          taken = l;
          conflicting = true;
        }
      } else if (r) {
        if (!same(r, a)) {
          taken = r;
          conflicting = true;
        }
      }
    } else {
      // Without an ancestor value, a key on one side counts as an addition, because a removal
      // cannot be told from it. With no usable base at all, a key deleted on one machine therefore
      // comes back.
      taken = l ? l : r;
      conflicting = l && r && !same(l, r);
    }
    if (taken) out.object.emplace(key, *taken);
    if (conflicting) out.conflicting.push_back(key);
  }
  return out;
}

// Pretty JSON, two-space indentation, keys in ascending byte order at every depth.
std::optional<std::string> pretty(const Object& object) {
  std::vector<json::Member> members;
  members.reserve(object.size());
  for (const auto& [key, value] : object) members.push_back(json::Member{key, {}, value});
  // Normalizing sorts the nested members too; the map orders only the top level.
  auto text = json::to_string(Value::object(std::move(members)).normalized());
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The merged text must read as the file's own record, by that record's own reader.
bool decodes_as_record(const std::string& text, bool is_folder_record) {
  if (is_folder_record) return project_model::parse_folder_meta(text).has_value();
  return project_model::parse_project_settings(text).has_value();
}

}  // namespace

std::optional<Value> parse_json_object(std::string_view text) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return std::nullopt;
  // Repeats must be looked for before normalized() is called, as that keeps just one value per
  // key. The set holds views into the parsed value, which stays unchanged during the loop.
  std::unordered_set<std::string_view> keys;
  for (const json::Member& m : value->members()) {
    if (!keys.insert(m.key).second) return std::nullopt;
  }
  return value->normalized();
}

// Comparing normalized forms makes the order of object members irrelevant, so a mere reordering is
// not taken for an edit.
bool json_values_equal(const Value& a, const Value& b) { return a.normalized() == b.normalized(); }

std::string folder_key_of(std::string_view rel_path) {
  // For example, "./Part/.folder.json" gives "Part" and ".folder.json" gives "".
  const fs::path rel{std::string(without_leading_dot_slash(rel_path))};
  return util_io::path_display(rel.parent_path());
}

std::optional<std::vector<std::string>> merge_flat_json(
    const fs::path& project_root, const fs::path& cache_dir, std::string_view rel_path,
    bool is_folder_record, const fs::path& local_copy, const fs::path& remote_copy,
    const FlatMergeHost& host) {
  const std::optional<std::string> local_text = read_text(local_copy);
  const std::optional<std::string> remote_text = read_text(remote_copy);
  if (!local_text || !remote_text) return std::nullopt;

  const std::string folder_key = is_folder_record ? folder_key_of(rel_path) : std::string();
  const fs::path base_path = is_folder_record
                                 ? project_manager::sync_base_path_for(cache_dir, folder_key)
                                 : project_manager::sync_base_settings_path(cache_dir);
  std::optional<std::string> ancestor_text;
  // A base that cannot be read does not stop the merge, unlike a missing copy: it goes on without
  // an ancestor, as it does when the base is no valid object.
  if (auto bytes = util_io::read_file_bytes(base_path)) ancestor_text = std::move(*bytes);

  const std::optional<Object> local = read_object(local_text);
  const std::optional<Object> remote = read_object(remote_text);
  if (!local || !remote) return std::nullopt;
  const std::optional<Object> ancestor = read_object(ancestor_text);

  Merged merged = merge(ancestor, *local, *remote);
  const std::optional<std::string> text = pretty(merged.object);
  // Checked before anything is written, so a refusal leaves both the project file and the base
  // untouched. Values picked key by key from two valid records need not form a valid record
  // together.
  if (!text || !decodes_as_record(*text, is_folder_record)) {
    util_io::log_warn(flat_json_merge_log_target,
                      "cloud-sync: the field-merged {} does not deserialize as its own type — "
                      "refusing to write it, falling back to whole-file arbitration",
                      rel_path);
    return std::nullopt;
  }

  const fs::path target = project_manager::node_path(project_root,
                                                     without_leading_dot_slash(rel_path));
  // The hash is taken from the exact bytes written next, so the text must not change between the
  // two calls.
  fs_watcher::record_own_write(host.own_writes, target, util_io::content_hash(*text));
  if (auto written = util_io::write_atomic(target, *text); !written) {
    util_io::log_warn(flat_json_merge_log_target,
                      "cloud-sync: could not write the field-merged {}: {}", rel_path,
                      written.error().message());
    return std::nullopt;
  }

  // Runs only after the full result is written, since it strips the merged object itself. A
  // flagged key then has no ancestor value next time, so it is flagged again while the two sides
  // differ and settles once they match.
  for (const std::string& key : merged.conflicting) merged.object.erase(key);
  const std::optional<std::string> agreed = pretty(merged.object);
  std::string base_error = "the agreed keys could not be serialised";
  bool recorded = false;
  if (agreed) {
    auto stored = is_folder_record
                      ? project_manager::write_sync_base_folder(cache_dir, folder_key, *agreed)
                      : project_manager::write_sync_base_settings(cache_dir, *agreed);
    recorded = stored.has_value();
    if (!stored) base_error = stored.error().message();
  }
  // Only a warning: the merged project file is already in place, so the result is still reported
  // to the caller.
  if (!recorded) {
    util_io::log_warn(flat_json_merge_log_target, "cloud-sync: could not record the agreed {}: {}",
                      rel_path, base_error);
  }

  // The emitter is tested first because calling an empty std::function throws. Folder records send
  // no event.
  if (!is_folder_record && host.emit_event) {
    host.emit_event(project_meta_changed_event, Value::null());
  }
  // An empty list means the merge succeeded with nothing to settle, which differs from returning
  // none.
  return std::move(merged.conflicting);
}

}  // namespace velmora::cloud_sync
