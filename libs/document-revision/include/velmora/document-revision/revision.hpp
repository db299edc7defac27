// Revision vectors: what lets two versions of a file travelling between machines be ordered
// (one newer), recognised as concurrent, or combined. Every operation takes and returns values;
// all are pure and thread-safe.
#pragma once

#include <string_view>

#include "velmora/util-io/revision_vector.hpp"

namespace velmora::document_revision {

using util_io::RevisionVector;

enum class RevisionVerdict {
  Identical = 0,
  SecondNewer = 1,
  FirstNewer = 2,
  Concurrent = 3,
  Diverged = 4,  // equal vectors, different contents
};

// Computed by the caller from the base copy: when the first (else the second) version's vector
// equals the base's, whether that version's content differs from the base's content.
enum class BaseCheck {
  BaseSideChanged = 0,
  BaseSideUnchanged = 1,
  NoBase = 2,
};

// A copy of `rev` with `installation_id`'s count one higher (absent counts as 0).
RevisionVector stamp_revision(const RevisionVector& rev, std::string_view installation_id);

// Element-wise maximum over the union of the keys.
RevisionVector merge_revisions(const RevisionVector& a, const RevisionVector& b);

// True when every key of either vector counts at least as much in `a` as in `b`.
bool revision_dominates(const RevisionVector& a, const RevisionVector& b);

bool revisions_equal(const RevisionVector& a, const RevisionVector& b);

// `contents_equal` compares the two versions with their vectors left out. `base` is ignored
// with BaseCheck::NoBase.
RevisionVerdict compare_revisions(const RevisionVector& first, const RevisionVector& second,
                                  bool contents_equal, const RevisionVector& base,
                                  BaseCheck check);

}  // namespace velmora::document_revision
