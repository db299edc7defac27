// The kind of a binder node, as project.json stores it. Its own header so that the binder tree
// can name node kinds without the rest of the layout.
#pragma once

#include <string_view>

namespace velmora::project_model {

enum class NodeKind { document, folder, canvas, image };
// "document", "folder", "canvas", "image"
std::string_view to_string(NodeKind kind);

}  // namespace velmora::project_model
