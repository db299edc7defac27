/*
 * Turns a node of the binder tree into the record that command callers receive. The node's
 * relative path is worked out first, because the scope and, for a canvas, the file to open both
 * follow from it.
 */
#include "velmora/command-api/binder_records.hpp"

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/canvas_file.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::command_api {

namespace bm = binder_model;

std::string node_rel_path_text(const bm::BinderTree& tree, const std::string& ulid) {
  auto rel = bm::node_disk_path(tree, ulid);
  // A path that cannot be derived becomes an empty text, which node_to_dto takes to mean that
  // there is no file to read.
  if (!rel) return {};
  return bm::normalize_rel_path({}, *rel);
}

std::string scope_of_rel_path(const std::string& rel_path) {
  // Without a slash, find gives npos and substr keeps the whole text, so a bare top-level name is
  // still compared. An empty path counts as manuscript.
  const std::string_view first = std::string_view(rel_path).substr(0, rel_path.find('/'));
  return first == bm::bible_folder_name ? "bible" : "manuscript";
}

std::optional<std::string> read_canvas_kind(const std::filesystem::path& canvas_file) {
  auto text = util_io::read_file_bytes(canvas_file);
  if (!text) return std::nullopt;
  return canvas_kind(*text);
}

BinderNodeDto node_to_dto(const bm::BinderTree& tree, const bm::BinderNode& node) {
  BinderNodeDto dto;
  dto.ulid = node.ulid;
  dto.kind = std::string(project_model::to_string(node.kind));
  dto.title = node.title;
  dto.parent_ulid = node.parent_ulid;
  dto.order = node.order;
  dto.trashed = node.trashed;
  dto.disk_path = node_rel_path_text(tree, node.ulid);
  dto.scope = scope_of_rel_path(dto.disk_path);
  // Each canvas converted costs a file read. An unreadable file leaves canvas_kind unset and does
  // not fail the record.
  if (node.kind == bm::NodeKind::canvas && !dto.disk_path.empty()) {
    dto.canvas_kind = read_canvas_kind(project_manager::node_path(tree.root, dto.disk_path));
  }
  dto.section_type = node.section_type;
  return dto;
}

}  // namespace velmora::command_api
