// A node's section type: free text that the compile gives meaning to, kept in the layout and
// the index row.
#include "binder_steps.hpp"
#include "velmora/command-api/layout_save.hpp"

namespace velmora::command_api::binder_steps {

std::expected<void, CommandError> set_section_type_in_tree(bm::BinderTree& tree, const std::string& ulid,
                                                           const std::optional<std::string>& section_type) {
  bm::BinderNode* node = bm::find_node(tree, ulid);
  if (node == nullptr) return std::unexpected(tree_failure(bm::TreeError::not_found(ulid)));
  const std::optional<std::string> before = node->section_type;
  node->section_type = section_type;
  auto saved = save_binder_structure(tree);
  if (!saved) node->section_type = before;
  return saved;
}

}  // namespace velmora::command_api::binder_steps
