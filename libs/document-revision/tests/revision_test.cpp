/*
 * Sets out the rules for revision vectors, which map a key to an edit count: stamping raises one
 * count, merging joins two histories, and dominance tells whether one history covers another. The
 * last test combines these relations with the contents and a common base to reach a verdict.
 */
#include <gtest/gtest.h>

#include "velmora/document-revision/revision.hpp"

namespace velmora::document_revision {
namespace {

TEST(RevisionVector, stamp_adds_one_to_this_installation_only) {
  const RevisionVector empty;
  // A key that is not there yet counts from zero, so its first stamp gives 1.
  EXPECT_EQ(stamp_revision(empty, "A"), (RevisionVector{{"A", 1}}));

  const RevisionVector two{{"A", 3}, {"B", 1}};
  EXPECT_EQ(stamp_revision(two, "A"), (RevisionVector{{"A", 4}, {"B", 1}}));
  EXPECT_EQ(stamp_revision(two, "C"), (RevisionVector{{"A", 3}, {"B", 1}, {"C", 1}}));
  EXPECT_EQ(two, (RevisionVector{{"A", 3}, {"B", 1}})) << "the argument is left unchanged";
}

TEST(RevisionVector, merge_takes_the_element_wise_maximum_over_both_key_sets) {
  // A is max(2, 3) = 3, while B and C each exist on one side only and are carried over.
  EXPECT_EQ(merge_revisions({{"A", 2}, {"B", 5}}, {{"A", 3}, {"C", 1}}),
            (RevisionVector{{"A", 3}, {"B", 5}, {"C", 1}}));
  EXPECT_EQ(merge_revisions({}, {{"A", 1}}), (RevisionVector{{"A", 1}}));
  // Counts compare as unsigned 64-bit numbers, not as text or signed values.
  EXPECT_EQ(merge_revisions({{"A", 9}}, {{"A", 10}}), (RevisionVector{{"A", 10}}));
  // Read as signed, the largest value would be -1 and lose to 1.
  EXPECT_EQ(merge_revisions({{"A", UINT64_MAX}}, {{"A", 1}}), (RevisionVector{{"A", UINT64_MAX}}));
}

TEST(RevisionVector, dominance_and_equality_count_absent_keys_as_zero) {
  struct Case {
    RevisionVector a, b;
    // Covers one direction only: {A:2} does not dominate {A:1, B:1}, because its missing B counts
    // as 0 and 0 < 1. Equality is stricter than mutual dominance, as {A:0} and {} cover each other
    // but are not equal.
    bool a_dominates_b, equal;
  };
  const Case cases[] = {
      {{}, {}, true, true},
      {{{"A", 2}, {"B", 1}}, {{"A", 1}, {"B", 1}}, true, false},
      {{{"A", 1}, {"B", 1}}, {{"A", 2}, {"B", 1}}, false, false},
      {{{"A", 2}}, {{"A", 1}, {"B", 1}}, false, false},
      {{{"A", 1}}, {}, true, false},
      {{}, {{"A", 1}}, false, false},
      {{{"A", 0}}, {}, true, false},  // an explicit zero is a different key set
      {{}, {{"A", 0}}, true, false},
      {{{"A", 3}, {"B", 4}}, {{"A", 3}, {"B", 4}}, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(revision_dominates(c.a, c.b), c.a_dominates_b);
    EXPECT_EQ(revisions_equal(c.a, c.b), c.equal);
  }
}

TEST(RevisionVector, compare_orders_versions_and_detects_concurrent_edits) {
  using V = RevisionVerdict;
  struct Case {
    const char* name;
    RevisionVector first, second;
    bool contents_equal;
    // The base matters when the older side's vector equals it and the check is BaseSideChanged.
    // With a1 against a2 and base a1, the vectors alone give SecondNewer, but the first side was
    // edited without a stamp, so the verdict becomes Concurrent. With {A:1, B:1} as the older
    // side, the base {A:1} does not match and SecondNewer stands.
    RevisionVector base;
    BaseCheck check;
    RevisionVerdict expected;
  };
  const RevisionVector a1{{"A", 1}};
  const RevisionVector a2{{"A", 2}};
  const Case cases[] = {
      {"equal contents win over any vectors", {{"A", 5}}, {{"B", 1}}, true, {}, BaseCheck::NoBase,
       V::Identical},
      {"neither covers the other", a2, {{"A", 1}, {"B", 1}}, false, {}, BaseCheck::NoBase,
       V::Concurrent},
      {"first covers second", {{"A", 2}, {"B", 1}}, {{"A", 1}, {"B", 1}}, false, {},
       BaseCheck::NoBase, V::FirstNewer},
      {"second covers first", a1, a2, false, {}, BaseCheck::NoBase, V::SecondNewer},
      {"equal vectors with different contents", a2, a2, false, {}, BaseCheck::NoBase,
       V::Diverged},
      {"mutual cover through explicit zeros", {{"A", 1}, {"B", 0}}, a1, false, {},
       BaseCheck::NoBase, V::Identical},
      {"edited version still at the base vector is concurrent", a1, a2, false, a1,
       BaseCheck::BaseSideChanged, V::Concurrent},
      {"same with the edited version second", a2, a1, false, a1, BaseCheck::BaseSideChanged,
       V::Concurrent},
      {"unchanged version at the base vector stays older", a1, a2, false, a1,
       BaseCheck::BaseSideUnchanged, V::SecondNewer},
      {"base check only applies when the loser sits at the base", {{"A", 1}, {"B", 1}},
       {{"A", 2}, {"B", 1}}, false, a1, BaseCheck::BaseSideChanged, V::SecondNewer},
      {"base is ignored without a base", a1, a2, false, a1, BaseCheck::NoBase, V::SecondNewer},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_revisions(c.first, c.second, c.contents_equal, c.base, c.check), c.expected)
        << c.name;
  }
}

}  // namespace
}  // namespace velmora::document_revision
