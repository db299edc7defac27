// The three-way merge: the input is base, ours and theirs separated by NUL bytes. Line
// differences must rebuild the new text, a side equal to the base must give the other side
// back without a conflict, and the document-level merge must end in one of its outcomes, with
// two equal versions always agreeing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/document-merge/diff3.hpp"
#include "velmora/document-merge/line_diff.hpp"
#include "velmora/document-merge/three_way_merge.hpp"

using velmora::fuzz::check;
namespace dio = velmora::document_io;

namespace {

// Always gives exactly three views into the caller's bytes, cut at the first two NULs. Later NULs
// stay in the third part, and parts the input does not supply are empty: "a", NUL, "b" gives "a",
// "b" and "".
std::vector<std::string_view> split_parts(std::string_view bytes) {
  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    const auto nul = bytes.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(bytes.substr(0, nul));
    bytes.remove_prefix(nul + 1);
  }
  parts.push_back(bytes);
  while (parts.size() < 3) parts.emplace_back();
  return parts;
}

// Replays the hunks over the old line ids and compares the result with the new ones. Both texts go
// through one table because their ids are compared with each other.
void check_diff_rebuilds(std::string_view from, std::string_view to) {
  velmora::document_merge::LineTable table;
  const auto old_text = table.add(from);
  const auto new_text = table.add(to);
  const auto hunks = velmora::document_merge::diff_lines(old_text.ids, new_text.ids);
  std::vector<std::uint32_t> rebuilt;
  std::size_t at = 0;
  for (const auto& h : hunks) {
    // These bounds must hold before the iterators below are formed from them. Here `at` is the
    // old-text end of the previous hunk, so hunks may touch but not overlap.
    check(h.old_begin >= at && h.old_begin <= h.old_end && h.old_end <= old_text.ids.size() &&
              h.new_begin <= h.new_end && h.new_end <= new_text.ids.size(),
          "a hunk lies outside its texts or out of order");
    // An insertion has an empty old range and a deletion an empty new range; only both at once is
    // wrong.
    check(h.old_begin != h.old_end || h.new_begin != h.new_end, "an empty hunk");
    // Old ids 1 2 3 and new ids 1 4 3 with one hunk, old [1,2) and new [1,2): this copies 1, the
    // next insert adds 4, `at` becomes 2, and the tail after the loop adds 3.
    rebuilt.insert(rebuilt.end(), old_text.ids.begin() + static_cast<std::ptrdiff_t>(at),
                   old_text.ids.begin() + static_cast<std::ptrdiff_t>(h.old_begin));
    rebuilt.insert(rebuilt.end(), new_text.ids.begin() + static_cast<std::ptrdiff_t>(h.new_begin),
                   new_text.ids.begin() + static_cast<std::ptrdiff_t>(h.new_end));
    at = h.old_end;
  }
  // Without hunks this copies the whole old text, so an empty difference passes only for equal
  // texts.
  rebuilt.insert(rebuilt.end(), old_text.ids.begin() + static_cast<std::ptrdiff_t>(at), old_text.ids.end());
  check(rebuilt == new_text.ids, "the line differences do not rebuild the new text");
}

// The merge takes base, ours, theirs in that order. The result is compared byte for byte, so a
// changed line ending or final newline fails too.
void check_one_sided(std::string_view base, std::string_view changed) {
  const auto theirs_only = velmora::document_merge::diff3_merge(base, base, changed);
  check(!theirs_only.conflicted && theirs_only.text == changed, "a change made only by theirs is not taken");
  const auto ours_only = velmora::document_merge::diff3_merge(base, changed, base);
  check(!ours_only.conflicted && ours_only.text == changed, "a change made only by ours is not taken");
  const auto same = velmora::document_merge::diff3_merge(base, changed, changed);
  check(!same.conflicted && same.text == changed, "the same change on both sides is not taken once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view base = parts[0], ours = parts[1], theirs = parts[2];

  check_diff_rebuilds(base, ours);
  check_diff_rebuilds(ours, theirs);
  check_one_sided(base, ours);
  check_one_sided(base, theirs);
  const auto merged = velmora::document_merge::diff3_merge(base, ours, theirs);
  // A conflicted result is not checked further; only a clean one has a text that can be predicted
  // here.
  if (!merged.conflicted) {
    // A clean merge changes nothing for a side that made no change.
    if (ours == base) check(merged.text == theirs, "clean merge lost theirs");
    if (theirs == base) check(merged.text == ours, "clean merge lost ours");
  }

  auto base_doc = dio::parse_document_text(base);
  auto ours_doc = dio::parse_document_text(ours);
  auto theirs_doc = dio::parse_document_text(theirs);
  // The document merge needs both sides parsed, while the text checks above have already run on
  // every input. An unreadable base does not stop the run: it is passed on as no base.
  if (!ours_doc || !theirs_doc) return 0;
  const std::optional<dio::Document> base_opt =
      base_doc ? std::optional<dio::Document>(*base_doc) : std::nullopt;
  const auto outcome = velmora::document_merge::three_way_merge_document(base_opt, *ours_doc, *theirs_doc, "A0000000");
  // Other outcomes are accepted as they are; only a merged document has a stamp and a text to
  // check.
  if (const auto* m = std::get_if<velmora::document_merge::DocumentMergeOutcome::Merged>(&outcome.value)) {
    check(m->rev.contains("A0000000"), "a merged document is not stamped");
    const auto text = dio::serialize_document(m->meta, m->body);
    check(dio::parse_document_text(text).has_value(), "a merged document does not parse");
  }
  // The base may be absent or differ from the document: two equal sides must agree whatever it
  // holds.
  const auto self = velmora::document_merge::three_way_merge_document(base_opt, *ours_doc, *ours_doc, "A0000000");
  check(self.kind() == velmora::document_merge::DocumentMergeOutcome::Kind::AlreadyEqual,
        "a document merged with itself does not agree with itself");
  return 0;
}
