/*
 * Builds the merge's flags and turns them into text for logs and test messages. The named
 * factories go through two small helpers that set the kind and, where one applies, the ULID,
 * leaving unused fields at their defaults so that equality between flags depends on meaningful
 * data alone. The text form starts from a name table indexed by the kind's number and then appends
 * the payload that belongs to that kind.
 */
#include "velmora/binder-layout-merge/layout_merge_flag.hpp"

#include <array>

#include "velmora/util-io/json_value.hpp"

namespace velmora::binder_layout_merge {

namespace {

// Position must equal the enumerator's number: Orphaned is 3 and its name stands at index 3. A new
// kind needs its name at its own index and a larger array size.
constexpr std::array<std::string_view, 7> kKindNames = {
    "DeleteVsEdit", "FieldConflict", "ReorderConflict", "Orphaned",
    "ParentCycle",  "NoAncestor",    "UnknownProvenance",
};

LayoutMergeFlag with_ulid(LayoutMergeFlagKind kind, std::string ulid) {
  LayoutMergeFlag flag;
  flag.kind = kind;
  flag.ulid = std::move(ulid);
  return flag;
}

LayoutMergeFlag bare(LayoutMergeFlagKind kind) {
  LayoutMergeFlag flag;
  flag.kind = kind;
  return flag;
}

}  // namespace

// The index is not range checked, so `kind` must be one of the declared enumerators.
std::string_view to_string(LayoutMergeFlagKind kind) {
  return kKindNames[static_cast<std::size_t>(kind)];
}

LayoutMergeFlag LayoutMergeFlag::delete_vs_edit(std::string ulid) {
  return with_ulid(LayoutMergeFlagKind::DeleteVsEdit, std::move(ulid));
}
LayoutMergeFlag LayoutMergeFlag::field_conflict(std::string ulid) {
  return with_ulid(LayoutMergeFlagKind::FieldConflict, std::move(ulid));
}
// An empty `parent` is a real value here, the top level, and prints as None.
LayoutMergeFlag LayoutMergeFlag::reorder_conflict(std::optional<std::string> parent) {
  LayoutMergeFlag flag = bare(LayoutMergeFlagKind::ReorderConflict);
  flag.parent = std::move(parent);
  return flag;
}
LayoutMergeFlag LayoutMergeFlag::orphaned(std::string ulid) {
  return with_ulid(LayoutMergeFlagKind::Orphaned, std::move(ulid));
}
LayoutMergeFlag LayoutMergeFlag::parent_cycle(std::string ulid) {
  return with_ulid(LayoutMergeFlagKind::ParentCycle, std::move(ulid));
}
LayoutMergeFlag LayoutMergeFlag::no_ancestor() { return bare(LayoutMergeFlagKind::NoAncestor); }
LayoutMergeFlag LayoutMergeFlag::unknown_provenance() {
  return bare(LayoutMergeFlagKind::UnknownProvenance);
}

// The default branch serves the four kinds that carry a ULID. A new kind without one needs its own
// case, or it prints an empty ulid payload.
std::string debug_string(const LayoutMergeFlag& flag) {
  std::string out(to_string(flag.kind));
  switch (flag.kind) {
    case LayoutMergeFlagKind::ReorderConflict:
      out += flag.parent ? " { parent: Some(" + util_io::json::debug_quoted(*flag.parent) + ") }"
                         : std::string(" { parent: None }");
      break;
    case LayoutMergeFlagKind::NoAncestor:
    case LayoutMergeFlagKind::UnknownProvenance:
      break;
    default:
      out += " { ulid: " + util_io::json::debug_quoted(flag.ulid) + " }";
  }
  return out;
}

// An empty list gives "[]".
std::string debug_string(const std::vector<LayoutMergeFlag>& flags) {
  std::string out = "[";
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_string(flags[i]);
  }
  return out + "]";
}

}  // namespace velmora::binder_layout_merge
