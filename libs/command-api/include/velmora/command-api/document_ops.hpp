// The document road: saving a document (apply_document_write, shared by the editor's save and
// the agents' edits) with its own-write record, index rows, links, story-bible rows, automatic
// snapshot, debounced synchronisation and events; the conflict answer with the automatic merge
// against the synchronisation base copy; reading a document with its metadata; and the
// conversions around them.
//
// Thread-safety: callable from any thread. A save takes the state locks one at a time, never
// nested, and writes the file outside every state lock but under the document's own lock
// (document_locks.hpp), held from the content-hash check to the queued index rows: of two saves
// based on one version the second answers the conflict. The replacement is checked against the
// version read (an outside edit landing in between answers the conflict, where the file system
// can exchange names). A save writes only a ".md" file of the project outside ".velmora/" and
// "conflicts/" (confine_write_target); through a link it writes the file the link leads to.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::db_index {
class IndexDb;
}

namespace velmora::command_api {

inline constexpr std::string_view kDocumentOpsLogTarget = "command_api::document_ops";
inline constexpr std::string_view kConflictMessage = "Document was modified externally since last read";
inline constexpr std::string_view kAutosaveDoneEvent = "autosave_done";
inline constexpr std::string_view kDocumentChangedEvent = "document-changed";
// Whole seconds that must pass between two automatic snapshots of one document.
inline constexpr std::int64_t kAutoSnapshotIntervalSeconds = 600;

// The document's metadata as the editor holds it.
struct MetaArgs : document_io::DocumentFields {
  std::string id;
  // Every other front-matter key: a JSON object (a repeated key keeps its last value).
  util_io::json::Value extra = util_io::json::Value::object({});
};

struct WriteDocumentArgs {
  std::string path;  // project-relative or absolute (inside the project)
  MetaArgs meta;
  std::string body;
  std::string expected_hash;  // empty: no check
};

struct DocumentReply : document_io::DocumentFields {
  std::string ulid;
  util_io::json::Value extra = util_io::json::Value::object({});  // keys in byte order
  std::string body;
  std::string content_hash;
};

// The "document-changed" event's payload: {"path", "new_hash"}.
util_io::json::Value document_changed_payload(std::string_view rel_path, std::string_view new_hash);

// Io → io (the system's text); Write → io "I/O error writing {}: {}"; Conflict → conflict with
// {expected, actual}; Yaml → project_format (the reader's message); InvalidUtf8 →
// project_format "Document is not valid UTF-8: {}".
CommandError document_error_to_command_error(const document_io::DocumentError& error);

// Extra front matter → a JSON object with byte-sorted keys (tags dropped, non-finite floats null,
// integers beyond the signed 64-bit range as floats, mappings keep their text keys only).
util_io::json::Value extra_yaml_to_json(const std::map<std::string, document_io::YamlValue>& extra);
// A JSON value → YAML, each kind kept; in an object a repeated key keeps its last value.
document_io::YamlValue json_to_yaml(const util_io::json::Value& value);
// MetaArgs → DocumentMeta with an empty revision map; extra ordered by key.
document_io::DocumentMeta meta_from_args(const MetaArgs& meta);
// The editor's `sent` extra comes from a read reply, which cannot carry every YAML value (keys
// that are not texts, infinite floats, tags, number forms): each value of `extra`, and each item
// and member inside a changed one, whose sent form is the reply form of the value on disk takes
// the value on disk again, so what the writer did not touch is not lost; members the reply
// could not show stay, and a changed value of the same kind keeps its tag.
void keep_unchanged_extra(std::map<std::string, document_io::YamlValue>& extra, const util_io::json::Value& sent,
                          const std::map<std::string, document_io::YamlValue>& on_disk);

// The 26-byte targets of the body's "<!--wl:target|title-->" markers, in order, repeats kept.
std::vector<std::string> wiki_link_targets(std::string_view body);

// The document's wiki-link rows replaced by those of `body`, as a save writes them; a failed
// write leaves the rest for the next save or open.
void replace_wiki_links(db_index::IndexDb& db, const std::string& ulid, std::string_view body);

// The project name from settings.json when set, else the folder name without its extension.
std::string project_display_name(const std::filesystem::path& root);

// Saves one document; answers its new content hash.
std::expected<std::string, CommandError> apply_document_write(const CoreServices& services,
                                                              HashRegistryState& registry,
                                                              BinderState& binder, SearchState& search,
                                                              SnapshotState& snapshot,
                                                              const WriteDocumentArgs& args);

// Reads one document: a path outside the project, or one a link leads out of it, is refused as
// the save refuses it ("Path is outside the project: {path}").
std::expected<DocumentReply, CommandError> read_document_with_meta(std::string_view path,
                                                                   BinderState& binder);

// The snapshot's text, from the open project.
std::expected<std::string, CommandError> load_snapshot_text(const CoreServices& services,
                                                            const std::string& snapshot_id,
                                                            BinderState& binder);

// Asks for a debounced synchronisation of the project when a remote is connected.
void schedule_debounced_sync(const CoreServices& services, const std::filesystem::path& root);

// The common base of two versions of a document: its synchronisation base copy, else the
// newest snapshot whose revision map is the two maps' common part; none without either.
std::optional<document_io::Document> find_merge_base(SnapshotService* snapshots,
                                                     const std::filesystem::path& root,
                                                     const std::optional<std::filesystem::path>& cache_dir,
                                                     const std::string& ulid,
                                                     const document_io::RevisionVector& a,
                                                     const document_io::RevisionVector& b);

}  // namespace velmora::command_api
