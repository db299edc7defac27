// The story bible bound to the command layer: the creation of an entry (its folder under
// StoryBible/, its file, its binder node and its index rows), of a folder (with its
// .folder.json), the duplicate of an entry or folder, and the import of one outside document
// into a new entry, its pictures stored as assets. The binder lock is held only while
// the tree and the entry's file change; the index is written after it is released.
#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/binder_records.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/document-io/yaml_value.hpp"
#include "velmora/import-service/doc_model.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kStoryBibleLogTarget = "command_api::story_bible_ops";

struct CreatedEntry {
  std::string ulid;
  std::string disk_path;  // project-relative, "/"-separated
};

// A new entry of `entry_type` titled `title` in `parent` (a folder under StoryBible/; absent or
// blank: StoryBible), the body unchanged. invalid_input "Cannot create a bible entry outside
// StoryBible/" for any other folder; io with the system's text when the folder cannot be made.
// An indexing failure is only logged. The entry's file is recorded in `own_writes` (when given)
// as the application's own write, so that the watcher does not announce it as an outside change;
// so are the files of the creates and duplicates below.
std::expected<CreatedEntry, CommandError> create_entry_inner(
    BinderState& binder, SearchState& search, const std::string& entry_type, const std::string& title,
    const std::optional<std::string>& parent, const std::map<std::string, document_io::YamlValue>& extra,
    const std::string& body, fs_watcher::OwnWriteRegistry* own_writes = nullptr);

struct CreateStoryEntryArgs {
  std::string entry_type;
  std::string title;
  std::optional<std::string> parent_path;  // a folder under StoryBible/; absent: StoryBible
};

// An empty entry of the given type: the writer's "+" and the agents' create both come here, and
// the import goes through the same create_entry_inner.
std::expected<CreatedEntry, CommandError> create_story_entry(const CreateStoryEntryArgs& args, BinderState& binder,
                                                             SearchState& search,
                                                             fs_watcher::OwnWriteRegistry* own_writes = nullptr);

// A folder titled `title` (made free the way the binder's create does, "{} 2", …) in `parent`
// (a folder under StoryBible/, made when missing; absent or blank: StoryBible), with its
// .folder.json and its index row. Refused outside StoryBible/ like an entry.
std::expected<BinderNodeDto, CommandError> create_bible_folder(BinderState& binder, SearchState& search,
                                                               const std::string& title,
                                                               const std::optional<std::string>& parent);

// duplicate_bible_node_cmd: a story-bible node with everything below it copied into the folder
// `target_parent` (under StoryBible/; absent or blank: StoryBible), named with
// unique_copy_name. Nodes outside the story bible, as source or target, are refused with
// "Cannot paste a node across the manuscript/story-bible boundary". The new top node's ULID.
std::expected<std::string, CommandError> duplicate_bible_node(BinderState& binder, SearchState& search,
                                                              const std::string& src_ulid,
                                                              const std::optional<std::string>& target_parent,
                                                              std::string_view locale,
                                                              fs_watcher::OwnWriteRegistry* own_writes = nullptr);

struct ImportDocumentArgs {
  std::string bytes;  // the file's whole content
  std::string filename;
  std::string entry_type;
  std::optional<std::string> title;
  std::optional<std::string> parent_path;
};

struct ImportDocumentReply {
  CreatedEntry entry;
  import_service::BlockCounts counts;
  std::vector<std::string> dropped;  // kind names in the order met
};

// The whole import of one document (md, txt, htm/html, odt, docx, rtf) into a new entry.
std::expected<ImportDocumentReply, CommandError> import_document(const ImportDocumentArgs& args, BinderState& binder,
                                                                 SearchState& search,
                                                                 fs_watcher::OwnWriteRegistry* own_writes = nullptr);

}  // namespace velmora::command_api
