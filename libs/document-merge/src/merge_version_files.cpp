/*
 * Merges two versions of one Markdown document and brings the target file to the result. Both
 * versions are read and matched by id, an optional hook supplies their common base, and
 * three_way_merge_document picks or builds the outcome. A conflict ends the call before anything
 * is written; otherwise the result goes to the target together with the hash expected there, and
 * is then handed to store_base as a later base.
 */
#include "velmora/document-merge/merge_version_files.hpp"

#include <variant>

#include "velmora/document-merge/three_way_merge.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::document_merge {

namespace fs = std::filesystem;
namespace dio = document_io;

VersionMergeResult merge_version_files(const fs::path& target, const fs::path& first, const fs::path& second,
                                       const VersionMergeHooks& hooks, std::string_view installation_id) {
  if (target.extension() != ".md") return VersionMergeResult::not_merged();
  auto ours = dio::read_document(first);
  auto theirs = dio::read_document(second);
  if (!ours || !theirs || ours->meta.id != theirs->meta.id) return VersionMergeResult::not_merged();

  std::optional<dio::Document> base;
  // Without this hook base stays empty, so concurrent edits end as a conflict.
  if (hooks.find_base) base = hooks.find_base(ours->meta.id, ours->meta.rev, theirs->meta.rev);
  const DocumentMergeOutcome outcome = three_way_merge_document(base, *ours, *theirs, installation_id);

  std::string expected;
  // Equal text or equal components: path's own comparison is component-wise.
  if (target == first) {
    // The hash comes from the same read that was merged; hashing the file again here could accept
    // a newer edit the merge never saw.
    expected = ours->content_hash;
  } else if (auto bytes = util_io::read_file_bytes(target)) {
    expected = util_io::content_hash(*bytes);
  }

  const dio::DocumentMeta* meta = nullptr;
  const std::string* body = nullptr;
  // Kept apart from meta because a Merged outcome carries its new vector beside a meta that still
  // holds ours' old one.
  const util_io::RevisionVector* rev = nullptr;
  if (std::holds_alternative<DocumentMergeOutcome::AlreadyEqual>(outcome.value)) {
    meta = &ours->meta, body = &ours->body, rev = &ours->meta.rev;
  } else if (const auto* take = std::get_if<DocumentMergeOutcome::TakeVersion>(&outcome.value)) {
    meta = &take->document.meta, body = &take->document.body, rev = &take->document.meta.rev;
  } else if (const auto* merged = std::get_if<DocumentMergeOutcome::Merged>(&outcome.value)) {
    meta = &merged->meta, body = &merged->body, rev = &merged->rev;
  } else {
    return VersionMergeResult::not_merged(std::get<DocumentMergeOutcome::Conflict>(outcome.value).text);
  }

  // When the result is the target's own text, rewriting it changes nothing but opens the gap
  // between the hash check and the rename, in which a save or an outside edit made meanwhile
  // would be replaced by this older text.
  if (target == first) {
    dio::DocumentMeta stamped = *meta;
    stamped.rev = *rev;
    std::string same = dio::serialize_document(stamped, *body);
    if (util_io::content_hash(same) == ours->content_hash) {
      if (hooks.store_base) hooks.store_base(ours->meta.id, same);
      return VersionMergeResult::written(ours->content_hash);
    }
  }

  auto written = dio::write_document_with_vector(target, *meta, *body, *rev, expected);
  // Leaving here keeps store_base from recording text that was not written.
  if (!written) return VersionMergeResult::not_merged();

  if (hooks.store_base) {
    // The base is taken from the file as read back; if that read fails, the merge still counts as
    // written.
    if (auto now = dio::read_document(target)) {
      hooks.store_base(ours->meta.id, dio::serialize_document(now->meta, now->body));
    }
  }
  return VersionMergeResult::written(std::move(*written));
}

}  // namespace velmora::document_merge
