#include "velmora/document-revision/revision.hpp"

#include <algorithm>
#include <string>

namespace velmora::document_revision {

namespace {

std::uint64_t count_of(const RevisionVector& rev, const std::string& key) {
  auto it = rev.find(key);
  return it == rev.end() ? 0 : it->second;
}

// Only keys of `b` can make `a` fall short: a key present in `a` alone never counts less there.
bool covers(const RevisionVector& a, const RevisionVector& b) {
  return std::all_of(b.begin(), b.end(),
                     [&](const auto& entry) { return count_of(a, entry.first) >= entry.second; });
}

}  // namespace

RevisionVector stamp_revision(const RevisionVector& rev, std::string_view installation_id) {
  RevisionVector stamped = rev;
  ++stamped[std::string(installation_id)];
  return stamped;
}

RevisionVector merge_revisions(const RevisionVector& a, const RevisionVector& b) {
  RevisionVector merged = a;
  for (const auto& [key, count] : b) {
    auto& slot = merged[key];
    slot = std::max(slot, count);
  }
  return merged;
}

bool revision_dominates(const RevisionVector& a, const RevisionVector& b) { return covers(a, b); }

bool revisions_equal(const RevisionVector& a, const RevisionVector& b) { return a == b; }

RevisionVerdict compare_revisions(const RevisionVector& first, const RevisionVector& second,
                                  bool contents_equal, const RevisionVector& base,
                                  BaseCheck check) {
  if (contents_equal) {
    return RevisionVerdict::Identical;
  }
  if (revisions_equal(first, second)) {
    return RevisionVerdict::Diverged;
  }
  const bool first_covers = revision_dominates(first, second);
  const bool second_covers = revision_dominates(second, first);
  RevisionVerdict verdict = RevisionVerdict::Concurrent;
  if (first_covers && second_covers) {
    return RevisionVerdict::Identical;
  }
  if (first_covers) {
    verdict = RevisionVerdict::FirstNewer;
  } else if (second_covers) {
    verdict = RevisionVerdict::SecondNewer;
  }
  // A "losing" version still at the base's vector yet with edited content was changed here
  // without a stamp (an unsaved edit): it is concurrent with the other side, not older.
  if (check == BaseCheck::BaseSideChanged && verdict != RevisionVerdict::Concurrent) {
    const RevisionVector& loser = verdict == RevisionVerdict::FirstNewer ? second : first;
    if (revisions_equal(loser, base)) {
      verdict = RevisionVerdict::Concurrent;
    }
  }
  return verdict;
}

}  // namespace velmora::document_revision
