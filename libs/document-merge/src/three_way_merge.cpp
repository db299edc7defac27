/*
 * Decides how two versions of a document combine, using revision vectors first and text second.
 * Hashes that ignore the revision tell whether the contents match, and check_base tests whether
 * the base can be relied on; compare_revisions turns both into a verdict. Only a Concurrent
 * verdict with a base reaches the line merge, and the rest settle as equal, one side taken whole,
 * or a conflict.
 */
#include "velmora/document-merge/three_way_merge.hpp"

#include "velmora/document-merge/diff3.hpp"

namespace velmora::document_merge {

namespace {

using document_io::Document;
using document_revision::BaseCheck;
using document_revision::RevisionVerdict;
using Outcome = DocumentMergeOutcome;

std::string hash_without_rev(const Document& d) {
  return document_io::content_hash_without_rev(d.meta, d.body);
}

// Looks for a side still carrying the base's revision and checks that its content is the base's
// too. With base and ours both at revision R but different text, the result is BaseSideChanged:
// ours was edited without a new stamp. If neither side is at the base's revision, there is nothing
// to compare and the result is BaseSideUnchanged.
BaseCheck check_base(const std::optional<Document>& base, const Document& ours,
                     const std::string& ours_hash, const Document& theirs,
                     const std::string& theirs_hash) {
  if (!base) {
    return BaseCheck::NoBase;
  }
  const Document* at_base = nullptr;
  const std::string* at_base_hash = nullptr;
  if (document_revision::revisions_equal(ours.meta.rev, base->meta.rev)) {
    at_base = &ours;
    at_base_hash = &ours_hash;
  } else if (document_revision::revisions_equal(theirs.meta.rev, base->meta.rev)) {
    at_base = &theirs;
    at_base_hash = &theirs_hash;
  }
  if (at_base != nullptr && *at_base_hash != hash_without_rev(*base)) {
    return BaseCheck::BaseSideChanged;
  }
  return BaseCheck::BaseSideUnchanged;
}

}  // namespace

DocumentMergeOutcome three_way_merge_document(const std::optional<Document>& base,
                                              const Document& ours, const Document& theirs,
                                              std::string_view installation_id) {
  const std::string ours_hash = hash_without_rev(ours);
  const std::string theirs_hash = hash_without_rev(theirs);
  const bool same = ours_hash == theirs_hash;
  // An unstamped version has no history to order it by.
  if (ours.meta.rev.empty() || theirs.meta.rev.empty()) {
    return same ? Outcome{Outcome::AlreadyEqual{}} : Outcome{Outcome::Conflict{}};
  }

  const BaseCheck check = check_base(base, ours, ours_hash, theirs, theirs_hash);
  static const util_io::RevisionVector no_base;
  const RevisionVerdict verdict = document_revision::compare_revisions(
      ours.meta.rev, theirs.meta.rev, same, base ? base->meta.rev : no_base, check);
  switch (verdict) {
    case RevisionVerdict::Identical:
      return Outcome{Outcome::AlreadyEqual{}};
    case RevisionVerdict::SecondNewer:
      return Outcome{Outcome::TakeVersion{theirs}};
    // First means ours, following the argument order of compare_revisions above.
    case RevisionVerdict::FirstNewer:
      return Outcome{Outcome::TakeVersion{ours}};
    // No line merge has run at this point, so the conflict carries no merged text.
    case RevisionVerdict::Diverged:
      return Outcome{Outcome::Conflict{}};
    case RevisionVerdict::Concurrent:
      break;
  }
  if (!base) {
    return Outcome{Outcome::Conflict{}};
  }

  // Front matters are compared whole: merging fields one by one could pair a title with a
  // synopsis that no writer ever saw together.
  const bool metas_agree = document_io::content_hash_without_rev(ours.meta, "") ==
                           document_io::content_hash_without_rev(theirs.meta, "");
  // Runs even when the front matters differ, because the conflict returned below carries this
  // text. In that case it may hold no conflict markers.
  Diff3Result bodies = diff3_merge(base->body, ours.body, theirs.body);
  if (!bodies.conflicted && metas_agree) {
    // Either meta would serve, as they agree apart from the revision; the new vector joins both
    // histories and is stamped for this installation.
    return Outcome{Outcome::Merged{
        document_revision::stamp_revision(document_revision::merge_revisions(ours.meta.rev, theirs.meta.rev), installation_id),
        ours.meta, std::move(bodies.text)}};
  }
  return Outcome{Outcome::Conflict{std::move(bodies.text)}};
}

}  // namespace velmora::document_merge
