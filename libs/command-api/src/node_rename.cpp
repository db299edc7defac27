// Renaming a binder node: a new title, and for images a new file name; the file follows, never
// over another one.
#include <fmt/format.h>

#include <filesystem>

#include "binder_steps.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/layout_save.hpp"

namespace velmora::command_api::binder_steps {

namespace fs = std::filesystem;

namespace {

// The extension of an image's current file name, when it has a non-empty one in UTF-8.
std::optional<std::string> image_extension(const std::optional<std::string>& disk_name) {
  if (!disk_name) return std::nullopt;
  const fs::path name(*disk_name);
  if (!name.has_stem() || !name.has_extension()) return std::nullopt;
  std::string extension = name.extension().string().substr(1);
  if (extension.empty()) return std::nullopt;
  return extension;
}

}  // namespace

std::expected<BinderNodeDto, CommandError> rename_in_tree(bm::BinderTree& tree, const std::string& ulid,
                                                          const std::string& new_title) {
  auto old_rel = bm::node_disk_path(tree, ulid);
  if (!old_rel) return std::unexpected(tree_failure(std::move(old_rel.error())));
  bm::BinderNode* node = bm::find_node(tree, ulid);

  // A title names the file whenever the node has no disk name of its own (and always for an
  // image); it must then give a usable name.
  const bool title_names_file =
      node->kind == bm::NodeKind::image || !node->disk_name || node->disk_name->empty();
  if (title_names_file) {
    if (auto ok = check_title_file_name(new_title); !ok) return std::unexpected(ok.error());
  }

  TreeCheckpoint checkpoint;
  checkpoint.keep_node(tree, ulid);
  if (node->kind == bm::NodeKind::image) {
    const std::optional<std::string> extension = image_extension(node->disk_name);
    std::string name = bm::sanitize_file_name(new_title);
    if (extension) name += "." + *extension;
    node->disk_name = std::move(name);
  }
  node->title = new_title;

  auto moved = follow_on_disk(tree, ulid, *old_rel, ClashPolicy::refuse, "rename");
  if (!moved) {
    checkpoint.restore(tree);
    return std::unexpected(moved.error());
  }

  const bm::BinderNode* found = bm::find_node(tree, ulid);
  if (found == nullptr) return std::unexpected(CommandError::internal(fmt::format("node {} not found after rename", ulid)));
  BinderNodeDto dto = node_to_dto(tree, *found);
  if (auto saved = save_binder_structure(tree); !saved) {
    undo_path_change(tree, *old_rel, *moved, checkpoint);
    return std::unexpected(saved.error());
  }
  return dto;
}

}  // namespace velmora::command_api::binder_steps
