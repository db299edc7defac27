// The two listings of the open project's binder: the nodes alone (list_binder) and the nodes
// with the index's metadata (list_binder_meta). Both only read. list_binder holds the binder
// state's lock; the meta listing holds it and, inside it, the search state's lock.
#pragma once

#include <expected>
#include <vector>

#include "velmora/command-api/binder_records.hpp"
#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/project_states.hpp"

namespace velmora::command_api {

// Every node reachable from the top level, depth-first pre-order.
std::expected<std::vector<BinderNodeDto>, CommandError> list_binder_nodes(BinderState& binder);

std::expected<std::vector<BinderNodeMetaDto>, CommandError> list_binder_nodes_meta(BinderState& binder,
                                                                                   SearchState& search);

}  // namespace velmora::command_api
