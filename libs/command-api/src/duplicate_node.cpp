// duplicate_node_cmd: the manuscript checks and the copy's name, then the subtree copy.
#include "binder_steps.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/duplicate.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;
using binder_steps::tree_failure;

namespace {

// Compares the whole first component, so a folder whose name merely begins with the bible folder's
// name does not match. The empty check comes first because an empty path has no first component to
// dereference.
bool starts_with_bible(const fs::path& rel) {
  return !rel.empty() && *rel.begin() == fs::path(bm::bible_folder_name);
}

}  // namespace

// Returns the new ULID of the copied top node. Both checks run before anything is written, so a
// refused call leaves tree and disk as they were.
std::expected<std::string, CommandError> duplicate_node(BinderState& binder, SearchState& search,
                                                        const std::string& src_ulid,
                                                        const std::optional<std::string>& target_parent,
                                                        std::string_view locale,
                                                        fs_watcher::OwnWriteRegistry* own_writes) {
  std::string title;
  bm::NodeKind kind = bm::NodeKind::document;
  fs::path target_rel;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    const bm::BinderTree& tree = locked->tree();
    auto source = binder_steps::duplicate_source(tree, src_ulid);
    if (!source) return std::unexpected(std::move(source.error()));
    if (starts_with_bible(source->rel)) {
      return std::unexpected(CommandError::invalid_input("Use duplicate_bible_node_cmd for story-bible nodes"));
    }
    // Without a target parent `target_rel` stays empty and the copy goes to the top level, even
    // when the source lies deeper.
    if (target_parent) {
      auto rel = bm::node_disk_path(tree, *target_parent);
      if (!rel) return std::unexpected(tree_failure(std::move(rel.error())));
      if (starts_with_bible(*rel)) {
        return std::unexpected(CommandError::invalid_input(std::string(binder_steps::kAcrossTheBoundary)));
      }
      target_rel = *rel;
    }
    // Copied out because the node belongs to the tree, which may change once this lock ends.
    title = source->node->title;
    kind = source->node->kind;
  }

  std::string copy_title;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    // The name is chosen but not reserved: if a document's path is taken before the copy is made,
    // `copy_node` fails with already_exists and replaces nothing.
    copy_title = unique_copy_name(locked->tree().root / target_rel, title, kind, locale);
  }
  // Called with no lock held, since it locks the tree itself. The `false` keeps folder metadata
  // from being written for copied folders.
  return duplicate_subtree(binder, search, src_ulid, copy_title, DuplicateScope{"manuscript", false},
                           DuplicateTarget{target_parent, std::nullopt}, own_writes);
}

}  // namespace velmora::command_api
