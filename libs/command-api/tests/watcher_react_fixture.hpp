// Binder nodes for the watcher-reaction tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velmora/binder-model/binder_tree.hpp"

namespace velmora::command_api::testing_nodes {

// Builds a BinderNode in memory from an id, title and kind, with a parent and disk name that stay
// empty when omitted; fields not set here keep the defaults BinderNode gives them, and no file is
// touched.
inline binder_model::BinderNode node(std::string_view ulid, std::string title, binder_model::NodeKind kind,
                                     std::optional<std::string> parent = std::nullopt,
                                     std::optional<std::string> disk_name = std::nullopt) {
  binder_model::BinderNode n;
  n.ulid = std::string(ulid);
  n.title = std::move(title);
  n.kind = kind;
  n.parent_ulid = std::move(parent);
  n.disk_name = std::move(disk_name);
  return n;
}

}  // namespace velmora::command_api::testing_nodes
