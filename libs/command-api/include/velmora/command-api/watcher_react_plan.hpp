// What one folder-watcher event asks of the open project, decided without touching the disk or
// any lock: the class of the changed path, its project-relative text, the binder records that
// new files become, and the step an event leads to given the binder as it stands. The reaction
// task (watcher_react.hpp) takes the binder lock, asks here, and carries the step out.
// Pure functions over values; thread-safe. The tree arguments are read only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/fs-watcher/watch_event.hpp"

namespace velmora::command_api {

enum class WatchedClass { ignored, canvas, image, document, other };

struct WatchedPath {
  WatchedClass kind = WatchedClass::other;
  // For a canvas: the file name without ".flow.json".
  std::string canvas_name;

  friend bool operator==(const WatchedPath&, const WatchedPath&) = default;
};

// First match wins: ignored (is_ignored_path), canvas (".flow.json"), image (an image
// extension), document (extension exactly "md"), other (folders included).
WatchedPath classify_watched_path(std::string_view rel_path);

// The project root with links resolved; the root as given when that fails.
std::filesystem::path canonical_watch_root(const std::filesystem::path& root);

// The event's path below the canonical root, else below the root as opened, normalised to
// the project-relative text; the path's own text when it lies below neither.
std::string watched_rel_path(const std::filesystem::path& root,
                             const std::filesystem::path& canonical_root,
                             const std::filesystem::path& event_path);

// Whether any node of the tree has this disk path.
bool node_exists_at_path(const binder_model::BinderTree& tree, std::string_view rel_path);

// The ULID of the image node whose disk path is `rel_path`.
std::optional<std::string> find_image_node_by_path(const binder_model::BinderTree& tree,
                                                   std::string_view rel_path);

// The project-relative path of the node a conflict copy claims (by its front-matter id),
// when the tree holds that node and its path can be worked out.
std::optional<std::string> conflict_copy_target(const binder_model::BinderTree& tree,
                                                std::string_view copy_id);

// Records for files that appeared outside the application: order 0, not trashed, no section
// type. An image keeps its whole file name on disk; a canvas takes the id and name of its
// header when it has them; a document takes its front-matter id, and its title from the file
// stem (never from the front matter, so that the node's path stays the file's path).
binder_model::BinderNode image_node_record(std::string_view rel_path,
                                           std::optional<std::string> parent);
binder_model::BinderNode canvas_node_record(std::string_view canvas_name,
                                            std::string_view canvas_text,
                                            std::optional<std::string> parent);
binder_model::BinderNode document_node_record(std::string_view rel_path,
                                              std::optional<std::string> front_matter_id,
                                              std::optional<std::string> parent);

enum class ReactionStep {
  nothing,
  announce_change,    // document-changed for the path, unless its content is an own write or it is a folder
  add_image,          // a new image node
  add_canvas,         // read the canvas, then a new canvas node
  add_document,       // read the document, try it as a conflict copy, else a new node
  merge_copy_only,    // a copy rclone renamed past ".md": try it as a conflict copy, nothing else
  remove_image,       // the image node at the path goes
};

struct PlannedReaction {
  ReactionStep step = ReactionStep::nothing;
  WatchedPath path_class;
  // The folder node the new node goes under (add steps only).
  std::optional<std::string> parent;

  friend bool operator==(const PlannedReaction&, const PlannedReaction&) = default;
};

// The step for one event. `tree` is the open project's binder, or null while none is open;
// `file_present` says whether the event's file can still be examined.
PlannedReaction plan_reaction(fs_watcher::WatchEventKind kind, std::string_view rel_path,
                              bool file_present, const binder_model::BinderTree* tree);

}  // namespace velmora::command_api
