// The structural flags of a binder layout merge: what the merge had to decide for the writer
// (a deletion refused, a conflicting move, a reorder on both machines, a repaired tree) and
// what the layout reconcile adds when it keeps this machine's layout whole. Plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::binder_layout_merge {

// The numbers are the flags' stored and reported identities; never renumber them.
enum class LayoutMergeFlagKind {
  DeleteVsEdit = 0,
  FieldConflict = 1,
  ReorderConflict = 2,
  Orphaned = 3,
  ParentCycle = 4,
  NoAncestor = 5,
  UnknownProvenance = 6,
};

// "DeleteVsEdit", "FieldConflict", …
std::string_view to_string(LayoutMergeFlagKind kind);

struct LayoutMergeFlag {
  LayoutMergeFlagKind kind = LayoutMergeFlagKind::NoAncestor;
  std::string ulid;                   // DeleteVsEdit, FieldConflict, Orphaned, ParentCycle
  std::optional<std::string> parent;  // ReorderConflict: the folder, none for the top level

  static LayoutMergeFlag delete_vs_edit(std::string ulid);
  static LayoutMergeFlag field_conflict(std::string ulid);
  static LayoutMergeFlag reorder_conflict(std::optional<std::string> parent);
  static LayoutMergeFlag orphaned(std::string ulid);
  static LayoutMergeFlag parent_cycle(std::string ulid);
  static LayoutMergeFlag no_ancestor();
  static LayoutMergeFlag unknown_provenance();

  bool operator==(const LayoutMergeFlag&) const = default;
};

// The log form: `DeleteVsEdit { ulid: "…" }`, `ReorderConflict { parent: Some("…") }` or
// `ReorderConflict { parent: None }`, `NoAncestor`.
std::string debug_string(const LayoutMergeFlag& flag);
// "[" the flags' log forms separated by ", " "]".
std::string debug_string(const std::vector<LayoutMergeFlag>& flags);

}  // namespace velmora::binder_layout_merge
