// A layout's fingerprint: what tells the layout reconcile whether two versions of project.json
// differ in anything but their revision vector. Pure; safe from any thread.
#pragma once

#include <string>

#include "velmora/project-model/layout.hpp"

namespace velmora::binder_layout_merge {

// The compact JSON text (no white space outside strings) of the layout with an empty `rev`,
// with the field order and omission rules of project.json. A layout the file writer refuses
// (a binder deeper than it can read back) gives the empty text.
std::string layout_fingerprint(const project_model::ProjectLayout& layout);

}  // namespace velmora::binder_layout_merge
