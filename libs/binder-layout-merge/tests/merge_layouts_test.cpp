/*
 * Exercises the three-way merge from whole layouts down to its helpers. A table of cases gives
 * ancestor, local and remote trees with document revisions, and compares the merged outline and
 * the flags. Separate tests cover what an outline cannot show: settings, the revision vector, and
 * the path, kind and section type that travel with a placement. Others nest nodes into cycles, and
 * the last ones call the order comparison, the tree rebuild and the flag text directly.
 */
#include "velmora/binder-layout-merge/merge_layouts.hpp"

#include <gtest/gtest.h>

#include "layout_builder.hpp"

namespace velmora::binder_layout_merge {
namespace {

using project_model::NodeKind;
using testing::layout;
using testing::N;
using testing::outline;
using Flag = LayoutMergeFlag;

constexpr NodeKind doc = NodeKind::document;

// Cases are filled by position. Empty revision maps make every document count as unedited, so a
// deletion then depends on placement alone.
struct MergeCase {
  std::string name;
  std::vector<N> ancestor, local, remote;
  // Used when one side deleted a node: D at inst0001=3 locally against 2 in the base is an edit
  // and blocks the remote deletion, while 2 against 2 lets it hold.
  DocumentRevisions local_revs, remote_revs, base_revs;
  std::string merged;  // outline of the merged tree
  // Order matters, since the whole list is compared as text.
  std::vector<Flag> flags;
};

class MergeTable : public ::testing::TestWithParam<MergeCase> {};

// Flags are compared in their log form so that a mismatch prints readable names.
TEST_P(MergeTable, MergesTreeAndFlags) {
  const MergeCase& c = GetParam();
  const auto result = merge_layouts(layout(c.ancestor), layout(c.local), layout(c.remote),
                                    c.local_revs, c.remote_revs, c.base_revs, "inst0001");
  EXPECT_EQ(outline(result.layout.nodes), c.merged);
  EXPECT_EQ(debug_string(result.flags), debug_string(c.flags));
}

// The ancestor for the case where both sides add X, which it must not contain.
const std::vector<N> kFolders = {{"A"}, {"B"}, {"C"}};

// FlagsInStepOrder runs through all steps. D went to B locally and to C remotely, so B wins with a
// conflict. F's deletion holds, which orphans the remote's new N. At the top level the base A,B,C
// became C,B,A locally and B,A,C remotely, hence the reorder flag, and N, listed there by neither
// side, goes last: C,B(D),A,N. In SameReorderOnBothSidesStillFlagged each side is compared with
// the base and not with the other, so equal reorders are flagged too.
INSTANTIATE_TEST_SUITE_P(
    Rules, MergeTable,
    ::testing::Values(
        MergeCase{"SameChangeOnBothSidesNoFlag",
                  {{"A"}, {"B"}, {"D", "A", {}, doc}},
                  {{"A"}, {"B"}, {"D", "B", {}, doc}},
                  {{"A"}, {"B"}, {"D", "B", {}, doc}}, {}, {}, {}, "A,B(D)", {}},
        MergeCase{"MoveOnOtherMachineWins",
                  {{"A"}, {"B"}, {"D", "A", {}, doc}},
                  {{"A"}, {"B"}, {"D", "A", {}, doc}},
                  {{"A"}, {"B"}, {"D", "B", {}, doc}}, {}, {}, {}, "A,B(D)", {}},
        MergeCase{"BothMoveDifferentlyLocalWins",
                  {{"A"}, {"B"}, {"C"}, {"D", "A", {}, doc}},
                  {{"A"}, {"B"}, {"C"}, {"D", "B", {}, doc}},
                  {{"A"}, {"B"}, {"C"}, {"D", "C", {}, doc}}, {}, {}, {}, "A,B(D),C",
                  {Flag::field_conflict("D")}},
        MergeCase{"SectionTypeChangeIsAPlacementChange",
                  {{"D", "", {}, doc}}, {{"D", "", {}, doc}}, {{"D", "", "scene", doc}}, {}, {},
                  {}, "D", {}},
        MergeCase{"BothAddWithDifferentPlacementsLocalWins", kFolders,
                  {{"A"}, {"B"}, {"C"}, {"X", "A", {}, doc}},
                  {{"A"}, {"B"}, {"C"}, {"X", "C", {}, doc}}, {}, {}, {}, "A(X),B,C",
                  {Flag::field_conflict("X")}},
        MergeCase{"RemoteDeletionOfUneditedDocumentHolds",
                  {{"D", "", {}, doc}, {"E", "", {}, doc}},
                  {{"D", "", {}, doc}, {"E", "", {}, doc}}, {{"E", "", {}, doc}},
                  {{"D", {{"inst0001", 2}}}}, {}, {{"D", {{"inst0001", 2}}}}, "E", {}},
        MergeCase{"RemoteDeletionAgainstLocalEditKeepsNode",
                  {{"D", "", {}, doc}, {"E", "", {}, doc}},
                  {{"D", "", {}, doc}, {"E", "", {}, doc}}, {{"E", "", {}, doc}},
                  {{"D", {{"inst0001", 3}}}}, {}, {{"D", {{"inst0001", 2}}}}, "D,E",
                  {Flag::delete_vs_edit("D")}},
        MergeCase{"RemoteDeletionAgainstLocalMoveKeepsNode",
                  {{"A"}, {"D", "", {}, doc}}, {{"A"}, {"D", "A", {}, doc}}, {{"A"}}, {}, {}, {},
                  "A(D)", {Flag::delete_vs_edit("D")}},
        MergeCase{"LocalDeletionAgainstRemoteEditKeepsRemotePlacement",
                  {{"A"}, {"D", "", {}, doc}}, {{"A"}}, {{"A"}, {"D", "A", {}, doc}}, {},
                  {{"D", {{"peer0002", 1}}}}, {}, "A(D)", {Flag::delete_vs_edit("D")}},
        MergeCase{"LocalDeletionOfUntouchedNodeHolds", {{"A"}, {"D", "A", {}, doc}}, {{"A"}},
                  {{"A"}, {"D", "A", {}, doc}}, {}, {}, {}, "A", {}},
        MergeCase{"DeletedOnBothSides", {{"A"}, {"D", "A", {}, doc}}, {{"A"}}, {{"A"}}, {}, {},
                  {}, "A", {}},
        MergeCase{"ChildOfDeletedFolderIsOrphaned",
                  {{"F"}, {"G"}}, {{"G"}}, {{"F"}, {"G"}, {"N", "F", {}, doc}}, {}, {}, {}, "G,N",
                  {Flag::orphaned("N")}},
        MergeCase{"CrossedMovesMakeACycleBrokenAtSmallest",
                  {{"A"}, {"B"}}, {{"B"}, {"A", "B"}}, {{"A"}, {"B", "A"}}, {}, {}, {}, "A(B)",
                  {Flag::parent_cycle("A")}},
        MergeCase{"ReorderOnOneSideKeepsLocalOrderNoFlag",
                  {{"A"}, {"B"}, {"C"}}, {{"A"}, {"B"}, {"C"}}, {{"C"}, {"B"}, {"A"}}, {}, {}, {},
                  "A,B,C", {}},
        MergeCase{"SameReorderOnBothSidesStillFlagged",
                  {{"A"}, {"B"}, {"C"}}, {{"C"}, {"A"}, {"B"}}, {{"C"}, {"A"}, {"B"}}, {}, {}, {},
                  "C,A,B", {Flag::reorder_conflict(std::nullopt)}},
        MergeCase{"DifferentReordersInFolderLocalWins",
                  {{"F"}, {"A", "F"}, {"B", "F"}, {"C", "F"}},
                  {{"F"}, {"B", "F"}, {"A", "F"}, {"C", "F"}},
                  {{"F"}, {"C", "F"}, {"B", "F"}, {"A", "F"}}, {}, {}, {}, "F(B,A,C)",
                  {Flag::reorder_conflict("F")}},
        MergeCase{"RemoteNewNodeFollowsItsNeighbour",
                  {{"A"}, {"B"}, {"C"}}, {{"C"}, {"A"}, {"B"}}, {{"A"}, {"X"}, {"B"}, {"C"}}, {},
                  {}, {}, "C,A,X,B", {}},
        MergeCase{"RemoteNewNodeAtHeadGoesToFront",
                  {{"A"}, {"B"}}, {{"B"}, {"A"}}, {{"X"}, {"A"}, {"B"}}, {}, {}, {}, "X,B,A",
                  {}},
        MergeCase{"RemoteNewNodesInsertedInTurn",
                  {{"A"}}, {{"A"}}, {{"A"}, {"X"}, {"Y"}}, {}, {}, {}, "A,X,Y", {}},
        MergeCase{"NodeListedTwiceKeepsLastOccurrenceOnce",
                  {{"A"}, {"B"}}, {{"A"}, {"B"}, {"D", "A", {}, doc}, {"D", "B", {}, doc}},
                  {{"A"}, {"B"}}, {}, {}, {}, "A,B(D)", {}},
        MergeCase{"FlagsInStepOrder",
                  {{"A"}, {"B"}, {"C"}, {"F"}, {"D", "A", {}, doc}},
                  {{"C"}, {"B"}, {"A"}, {"D", "B", {}, doc}},
                  {{"B"}, {"A"}, {"C"}, {"F"}, {"D", "C", {}, doc}, {"N", "F", {}, doc}}, {}, {},
                  {}, "C,B(D),A,N",
                  {Flag::field_conflict("D"), Flag::orphaned("N"),
                   Flag::reorder_conflict(std::nullopt)}}),
    [](const auto& info) { return info.param.name; });

// Comparing whole layouts shows that `rev` stays at inst0001=4 instead of being raised to 5, and
// that nothing of the remote tree enters.
TEST(MergeLayouts, WithoutAncestorReturnsLocalWholeWithOnlyNoAncestor) {
  auto local = layout({{"A"}, {"D", "A", {}, doc}}, {{"inst0001", 4}});
  local.word_target = 90000;
  const auto remote = layout({{"B"}}, {{"peer0002", 7}});
  const auto result = merge_layouts(std::nullopt, local, remote, {}, {}, {}, "inst0001");
  EXPECT_EQ(result.layout, local);
  EXPECT_EQ(result.flags, std::vector<Flag>{Flag::no_ancestor()});
}

// Both sides moved D from A to B, which is taken silently. The settings differ on purpose: the
// local deadline and shortened label list must survive, and the remote word target must not
// appear.
TEST(MergeLayouts, IdenticalSidesOnlyChangeRevAndKeepLocalSettings) {
  const auto ancestor = layout({{"A"}, {"B"}, {"D", "A", {}, doc}}, {{"inst0001", 1}});
  auto local = layout({{"A"}, {"B"}, {"D", "B", {}, doc}}, {{"inst0001", 3}, {"peer0002", 1}});
  local.word_deadline = "2027-01-01";
  local.labels.pop_back();
  auto remote = layout({{"A"}, {"B"}, {"D", "B", {}, doc}}, {{"inst0001", 1}, {"peer0002", 5},
                                                             {"third003", 2}});
  remote.word_target = 5;
  const auto result = merge_layouts(ancestor, local, remote, {}, {}, {}, "inst0001");
  auto expected = local;
  // For inst0001 the larger of 3 and 1 is 3, then one is added for this merge; peer0002 takes 5
  // over 1, and third003 is known to the remote alone.
  expected.rev = {{"inst0001", 4}, {"peer0002", 5}, {"third003", 2}};
  EXPECT_EQ(result.layout, expected);
  EXPECT_TRUE(result.flags.empty());
}

// An installation missing from both vectors starts from zero and is raised to 1, while peer0002
// takes the larger of 2 and 3.
TEST(MergeLayouts, RevInsertsAnAbsentInstallationAsOne) {
  const auto base = layout({{"A"}});
  const auto result = merge_layouts(base, layout({{"A"}}, {{"peer0002", 2}}),
                                    layout({{"A"}}, {{"peer0002", 3}}), {}, {}, {}, "inst0001");
  EXPECT_EQ(result.layout.rev, (RevisionVector{{"inst0001", 1}, {"peer0002", 3}}));
}

// A rename leaves parent and section type equal, so both sides count as unchanged and the local
// placement is kept with its path.
TEST(MergeLayouts, RenameOnlyOnOtherMachineKeepsLocalPath) {
  const auto base = layout({{"D", "", {}, doc}});
  auto remote = base;
  remote.nodes[0].path = "Renamed.md";
  const auto result = merge_layouts(base, base, remote, {}, {}, {}, "inst0001");
  EXPECT_EQ(result.layout.nodes[0].path, "D.md");
  EXPECT_TRUE(result.flags.empty());
}

// The local side equals the ancestor, so the remote placement of D wins. It must arrive whole:
// keeping the local path or kind beside the new parent would mix two versions of the node.
TEST(MergeLayouts, WinningPlacementCarriesItsPathKindAndSection) {
  const auto base = layout({{"A"}, {"D", "", {}, doc}});
  auto remote = layout({{"A"}, {"D", "A", "chapter", NodeKind::canvas}});
  remote.nodes[0].children[0].path = "A/D.flow.json";
  const auto result = merge_layouts(base, base, remote, {}, {}, {}, "inst0001");
  // Stops the test here if the tree has another shape, because the next lines index into it.
  ASSERT_EQ(outline(result.layout.nodes), "A(D)");
  const auto& d = result.layout.nodes[0].children[0];
  EXPECT_EQ(d.path, "A/D.flow.json");
  EXPECT_EQ(d.kind, NodeKind::canvas);
  EXPECT_EQ(d.section_type, "chapter");
}

TEST(MergeLayouts, NodeThatIsItsOwnParentIsACycleOfOne) {
  // A repeated ULID whose last occurrence sits under its first makes the node its own parent.
  const auto base = layout({});
  auto local = layout({{"X"}});
  // Gives X(X). The walk records X at the top level and then again under itself, so its parent
  // becomes X; the ancestor is empty, so X counts as a local addition. Breaking the cycle clears
  // that parent, and the local top-level list still names X, which puts it back there once.
  local.nodes[0].children.push_back(local.nodes[0]);
  const auto result = merge_layouts(base, local, layout({}), {}, {}, {}, "inst0001");
  EXPECT_EQ(outline(result.layout.nodes), "X");
  EXPECT_EQ(result.flags, std::vector<Flag>{Flag::parent_cycle("X")});
}

// No single side contains the cycle; it appears when the one-sided moves are combined.
TEST(MergeLayouts, LongerCycleBrokenOnceAtItsSmallestMember) {
  // Local moves C under B; the remote moves A under C and B under A: A → C → B → A.
  const auto base = layout({{"A"}, {"B"}, {"C"}, {"Z"}});
  const auto local = layout({{"A"}, {"Z"}, {"B"}, {"C", "B"}});
  const auto remote = layout({{"Z"}, {"C"}, {"A", "C"}, {"B", "A"}});
  const auto result = merge_layouts(base, local, remote, {}, {}, {}, "inst0001");
  // The scan starts at A and walks A, C, B until A comes up again. A is the smallest of the three,
  // so it loses its parent and keeps B, which keeps C. The next scan finds every chain ending at
  // the top level, so there is one flag and not three.
  EXPECT_EQ(outline(result.layout.nodes), "A(B(C)),Z");
  EXPECT_EQ(result.flags, std::vector<Flag>{Flag::parent_cycle("A")});
}

// In turn the shared items are A,C on both sides, none at all, and A,C against C,A.
TEST(OrderChanged, ComparesOnlySharedItems) {
  using V = std::vector<std::string>;
  EXPECT_FALSE(order_changed(V{"A", "B", "C"}, V{"A", "X", "C"}));
  EXPECT_FALSE(order_changed(V{"A", "B"}, V{}));
  EXPECT_TRUE(order_changed(V{"A", "B", "C"}, V{"C", "X", "A"}));
}

// GONE has no placement, and B in the top-level list is skipped because its placement names A. A's
// own list repeats B, which is still emitted once.
TEST(BuildMergedChildren, SkipsUnknownAndForeignListings) {
  PlacementMap placements{{"A", NodePlacement{"A", std::nullopt, {}, NodeKind::folder}},
                          {"B", NodePlacement{"A/B.md", "A", {}, NodeKind::document}}};
  ChildOrderMap orders{{std::nullopt, {"A", "GONE", "B"}}, {"A", {"B", "B"}}};
  EXPECT_EQ(outline(build_merged_children(std::nullopt, placements, orders)), "A(B)");
}

// Covers the three payload shapes: a ULID, a parent that may be None, and no payload.
TEST(LayoutMergeFlag, DebugFormNamesVariantsAndPayloads) {
  EXPECT_EQ(debug_string(std::vector<Flag>{Flag::delete_vs_edit("01A"),
                                           Flag::reorder_conflict(std::nullopt),
                                           Flag::reorder_conflict("01F"), Flag::no_ancestor()}),
            "[DeleteVsEdit { ulid: \"01A\" }, ReorderConflict { parent: None }, "
            "ReorderConflict { parent: Some(\"01F\") }, NoAncestor]");
}

}  // namespace
}  // namespace velmora::binder_layout_merge
