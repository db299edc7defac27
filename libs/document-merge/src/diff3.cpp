#include "velmora/document-merge/diff3.hpp"

#include <algorithm>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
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

// One stretch of the merge: base lines no side changed, or a region with what each side made
// of it and which of them the merge takes.
struct Piece {
  enum class Take { Base, Ours, Theirs, Conflict };
  Take take;
  Range base, ours, theirs;
};

std::string_view text_of(const std::vector<std::string_view>& lines, Range r) {
  if (r.begin == r.end) return {};
  return {lines[r.begin].data(),
          static_cast<std::size_t>(lines[r.end - 1].data() + lines[r.end - 1].size() - lines[r.begin].data())};
}

// Calls f(id, opening) for every comment anchor marker "<!--c:ID-->" or "<!--/c:ID-->" of `text`
// (an ID holds no blank and no '>').
template <typename F>
void for_each_anchor_marker(std::string_view text, F&& f) {
  for (std::size_t at = text.find("<!--"); at != std::string_view::npos; at = text.find("<!--", at + 1)) {
    std::string_view rest = text.substr(at + 4);
    const bool opening = !rest.starts_with('/');
    if (!opening) rest.remove_prefix(1);
    if (!rest.starts_with("c:")) continue;
    rest.remove_prefix(2);
    const std::size_t end = rest.find("-->");
    if (end == 0 || end == std::string_view::npos) continue;
    const std::string_view id = rest.substr(0, end);
    if (id.find_first_of(" \t\r\n\f\v>") != std::string_view::npos) continue;
    f(id, opening);
  }
}

// Per ID: whether its markers, in order, pair up (opening, closing, opening, …, closing).
class AnchorPairing {
 public:
  void add(std::string_view text) {
    for_each_anchor_marker(text, [&](std::string_view id, bool opening) {
      State& s = ids_[id];
      if (opening == s.open) s.broken = true;
      s.open = opening;
    });
  }
  bool paired(std::string_view id) const {
    const auto it = ids_.find(id);
    return it == ids_.end() || (!it->second.broken && !it->second.open);
  }
  template <typename F>
  void for_each_unpaired(F&& f) const {
    for (const auto& [id, s] : ids_) {
      if (s.broken || s.open) f(id);
    }
  }

 private:
  struct State {
    bool open = false;
    bool broken = false;
  };
  std::unordered_map<std::string_view, State> ids_;
};

bool holds_marker_of(std::string_view text, const std::unordered_set<std::string_view>& ids) {
  bool found = false;
  for_each_anchor_marker(text, [&](std::string_view id, bool) { found = found || ids.contains(id); });
  return found;
}

}  // namespace

Diff3Result diff3_merge(std::string_view base, std::string_view ours, std::string_view theirs,
                        const Diff3Labels& labels) {
  LineTable table;
  const auto b = table.add(base);
  const auto o = table.add(ours);
  const auto t = table.add(theirs);
  // A save waits on this merge: text moved around is cut early rather than searched long.
  constexpr std::size_t kMergeMinimalEdits = 1024;
  const auto ours_hunks = diff_lines(b.ids, o.ids, kMergeMinimalEdits);
  const auto theirs_hunks = diff_lines(b.ids, t.ids, kMergeMinimalEdits);

  using Take = Piece::Take;
  std::vector<Piece> pieces;
  std::size_t copied = 0;  // base lines before this index are already taken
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

    if (copied < lo) pieces.push_back(Piece{Take::Base, Range{copied, lo}, {}, {}});
    copied = hi;
    const Range base_r{lo, hi};
    const Range ours_r = side_range(ours_hunks, i0, i, lo, hi);
    const Range theirs_r = side_range(theirs_hunks, j0, j, lo, hi);
    Take take = Take::Conflict;
    if (i == i0) {
      take = Take::Theirs;
    } else if (j == j0 || same_ids(o.ids, ours_r, t.ids, theirs_r) ||
               same_ids(b.ids, base_r, t.ids, theirs_r)) {
      take = Take::Ours;
    } else if (same_ids(b.ids, base_r, o.ids, ours_r)) {
      take = Take::Theirs;
    }
    pieces.push_back(Piece{take, base_r, ours_r, theirs_r});
  }
  if (copied < b.lines.size()) pieces.push_back(Piece{Take::Base, Range{copied, b.lines.size()}, {}, {}});

  // A comment anchor's two markers may lie in different regions. Where each side kept an
  // anchor whole but the regions taken from one side and the other would split it (one end
  // moved by each, past each other), those regions are written as conflicts instead.
  if (ours.find("<!--") != std::string_view::npos || theirs.find("<!--") != std::string_view::npos) {
    AnchorPairing merged;
    std::unordered_set<std::string_view> in_conflict;
    for (const Piece& p : pieces) {
      switch (p.take) {
        case Take::Base: merged.add(text_of(b.lines, p.base)); break;
        case Take::Ours: merged.add(text_of(o.lines, p.ours)); break;
        case Take::Theirs: merged.add(text_of(t.lines, p.theirs)); break;
        case Take::Conflict:
          // The writer sees these markers in the conflict and settles them there.
          for (std::string_view text : {text_of(b.lines, p.base), text_of(o.lines, p.ours), text_of(t.lines, p.theirs)}) {
            for_each_anchor_marker(text, [&](std::string_view id, bool) { in_conflict.insert(id); });
          }
          break;
      }
    }
    AnchorPairing ours_pairing;
    AnchorPairing theirs_pairing;
    ours_pairing.add(ours);
    theirs_pairing.add(theirs);
    std::unordered_set<std::string_view> split;
    merged.for_each_unpaired([&](std::string_view id) {
      if (!in_conflict.contains(id) && ours_pairing.paired(id) && theirs_pairing.paired(id)) split.insert(id);
    });
    if (!split.empty()) {
      for (Piece& p : pieces) {
        if ((p.take == Take::Ours || p.take == Take::Theirs) &&
            (holds_marker_of(text_of(b.lines, p.base), split) || holds_marker_of(text_of(o.lines, p.ours), split) ||
             holds_marker_of(text_of(t.lines, p.theirs), split))) {
          p.take = Take::Conflict;
        }
      }
    }
  }

  Diff3Result result;
  result.text.reserve(std::max({base.size(), ours.size(), theirs.size()}) + 64);
  for (const Piece& p : pieces) {
    switch (p.take) {
      case Take::Base: append_lines(result.text, b.lines, p.base); break;
      case Take::Ours: append_lines(result.text, o.lines, p.ours); break;
      case Take::Theirs: append_lines(result.text, t.lines, p.theirs); break;
      case Take::Conflict:
        result.conflicted = true;
        append_marker(result.text, '<', labels.ours);
        append_lines(result.text, o.lines, p.ours);
        append_marker(result.text, '|', labels.original);
        append_lines(result.text, b.lines, p.base);
        append_marker(result.text, '=', {});
        append_lines(result.text, t.lines, p.theirs);
        append_marker(result.text, '>', labels.theirs);
        break;
    }
  }
  return result;
}

}  // namespace velmora::document_merge
