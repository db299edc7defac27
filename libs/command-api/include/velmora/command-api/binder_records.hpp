// The node records that binder replies carry to the interface and the agent tools: one binder
// node (BinderNodeDto), one node with its index metadata (BinderNodeMetaDto) and the record of a
// node's path change (NodePathChangeDto), with their exact JSON (key order, nulls, left-out
// keys). Plain values and pure builders; node_to_dto reads a canvas file and nothing else.
// Callers hold the binder state's lock while they build records from its tree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::command_api {

struct BinderNodeDto {
  std::string ulid;
  std::string kind;  // "document", "folder", "canvas" or "image"
  std::string title;
  std::optional<std::string> parent_ulid;  // written as null at the top level
  std::uint64_t order = 0;
  bool trashed = false;
  std::string disk_path;  // "/"-separated, relative to the project; empty when unknown
  std::string scope;      // "bible" under StoryBible, else "manuscript"
  std::optional<std::string> canvas_kind;   // key left out when absent
  std::optional<std::string> section_type;  // key left out when absent

  bool operator==(const BinderNodeDto&) const = default;
};

struct NodePathChangeDto {
  std::string ulid;
  std::string old_disk_path;
  std::string new_disk_path;

  bool operator==(const NodePathChangeDto&) const = default;
};

// One element of list_binder_meta. The four index values are null together without an index
// row; target and deadline are always written as null.
struct BinderNodeMetaDto {
  std::string ulid;
  std::string kind;
  std::string title;
  std::optional<std::string> parent_ulid;
  std::uint64_t order = 0;
  bool trashed = false;
  std::string disk_path;
  std::string scope;
  std::optional<std::string> synopsis;
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::optional<std::uint32_t> word_count;

  bool operator==(const BinderNodeMetaDto&) const = default;
};

// The node's path as reply text: its node_disk_path joined with "/", or empty when the path
// cannot be worked out.
std::string node_rel_path_text(const binder_model::BinderTree& tree, const std::string& ulid);

// "bible" when the path's first component is exactly "StoryBible", else "manuscript".
std::string scope_of_rel_path(const std::string& rel_path);

// Never fails: an unknown path gives an empty disk_path and the scope "manuscript"; a canvas
// file that cannot be read or parsed leaves canvas_kind out.
BinderNodeDto node_to_dto(const binder_model::BinderTree& tree, const binder_model::BinderNode& node);

// {"node": the node's wire object}, the payload of an event that announces one node. Encoded at
// the dispatcher's edge with the wire object itself (json_bridge_binder.cpp).
util_io::json::Value node_event_payload(const BinderNodeDto& node);

// The kind a canvas file's header names ("header" → "kind", a non-empty text), or none.
std::optional<std::string> read_canvas_kind(const std::filesystem::path& canvas_file);

}  // namespace velmora::command_api
