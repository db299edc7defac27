#include "velmora/document-merge/diff3.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "velmora/document-merge/line_diff.hpp"

namespace velmora::document_merge {

namespace {

struct Range {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The stretch [lo, hi) of base lines that one side's hunks [first, last) cover, mapped onto
// that side's lines. Lines of the stretch outside the hunks are common to base and side.
Range side_range(std::span<const DiffHunk> hunks, std::size_t first, std::size_t last,
                 std::size_t lo, std::size_t hi) {
  if (first == last) {
    // Unchanged on this side: the base's lines, shifted by the side's earlier hunks.
    const DiffHunk* before = first == 0 ? nullptr : &hunks[first - 1];
    const std::size_t shifted_lo = before ? lo - before->old_end + before->new_end : lo;
    return Range{shifted_lo, shifted_lo + (hi - lo)};
  }
  const DiffHunk& front = hunks[first];
  const DiffHunk& back = hunks[last - 1];
  return Range{front.new_begin - (front.old_begin - lo), back.new_end + (hi - back.old_end)};
}

bool same_ids(std::span<const std::uint32_t> a, Range ra, std::span<const std::uint32_t> b,
              Range rb) {
  return std::equal(a.begin() + ra.begin, a.begin() + ra.end, b.begin() + rb.begin,
                    b.begin() + rb.end);
}

void append_lines(std::string& out, const std::vector<std::string_view>& lines, Range r) {
  for (std::size_t i = r.begin; i < r.end; ++i) {
    out.append(lines[i]);
  }
}

void append_marker(std::string& out, char c, std::string_view label) {
  out.append(7, c);
  if (!label.empty()) {
    out.push_back(' ');
    out.append(label);
  }
  out.push_back('\n');
}

}  // namespace

Diff3Result diff3_merge(std::string_view base, std::string_view ours, std::string_view theirs,
                        const Diff3Labels& labels) {
  LineTable table;
  const auto b = table.add(base);
  const auto o = table.add(ours);
  const auto t = table.add(theirs);
  const auto ours_hunks = diff_lines(b.ids, o.ids);
  const auto theirs_hunks = diff_lines(b.ids, t.ids);

  Diff3Result result;
  result.text.reserve(std::max({base.size(), ours.size(), theirs.size()}) + 64);
  std::size_t copied = 0;  // base lines before this index are already written
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < ours_hunks.size() || j < theirs_hunks.size()) {
    const std::size_t i0 = i;
    const std::size_t j0 = j;
    const bool ours_first = j == theirs_hunks.size() ||
                            (i < ours_hunks.size() &&
                             ours_hunks[i].old_begin <= theirs_hunks[j].old_begin);
    const DiffHunk& start = ours_first ? ours_hunks[i++] : theirs_hunks[j++];
    const std::size_t lo = start.old_begin;
    std::size_t hi = start.old_end;
    // A hunk of the other side that starts inside the stretch or right at its end joins it, as
    // in diff3: changes to touching lines are not merged silently.
    for (bool grew = true; grew;) {
      grew = false;
      while (i < ours_hunks.size() && ours_hunks[i].old_begin <= hi) {
        hi = std::max(hi, ours_hunks[i++].old_end);
        grew = true;
      }
      while (j < theirs_hunks.size() && theirs_hunks[j].old_begin <= hi) {
        hi = std::max(hi, theirs_hunks[j++].old_end);
        grew = true;
      }
    }

    append_lines(result.text, b.lines, Range{copied, lo});
    copied = hi;
    const Range base_r{lo, hi};
    const Range ours_r = side_range(ours_hunks, i0, i, lo, hi);
    const Range theirs_r = side_range(theirs_hunks, j0, j, lo, hi);
    if (i == i0) {
      append_lines(result.text, t.lines, theirs_r);
    } else if (j == j0 || same_ids(o.ids, ours_r, t.ids, theirs_r) ||
               same_ids(b.ids, base_r, t.ids, theirs_r)) {
      append_lines(result.text, o.lines, ours_r);
    } else if (same_ids(b.ids, base_r, o.ids, ours_r)) {
      append_lines(result.text, t.lines, theirs_r);
    } else {
      result.conflicted = true;
      append_marker(result.text, '<', labels.ours);
      append_lines(result.text, o.lines, ours_r);
      append_marker(result.text, '|', labels.original);
      append_lines(result.text, b.lines, base_r);
      append_marker(result.text, '=', {});
      append_lines(result.text, t.lines, theirs_r);
      append_marker(result.text, '>', labels.theirs);
    }
  }
  append_lines(result.text, b.lines, Range{copied, b.lines.size()});
  return result;
}

}  // namespace velmora::document_merge
