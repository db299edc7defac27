#include "velmora/document-merge/line_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace velmora::document_merge {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

LineTable::Text LineTable::add(std::string_view text) {
  Text out;
  out.lines = split_lines(text);
  out.ids.reserve(out.lines.size());
  for (auto line : out.lines) {
    auto [it, inserted] = ids_.try_emplace(line, static_cast<std::uint32_t>(ids_.size()));
    out.ids.push_back(it->second);
  }
  return out;
}

namespace {

// Myers' O(ND) difference with the linear-space middle-snake refinement. Marks removed old
// lines and added new lines; the hunks are read off the marks afterwards.
// The search is minimal while a stretch needs at most `exact_edits` edits. Beyond that (text
// moved around: every line is shared but few stay in order) its cost grows with the square of
// the length, so the stretch is cut instead at the lines that occur once on each side, in the
// longest order both keep (patience sorting), and the pieces between are compared alone; a
// stretch without such lines is cut where the bounded search got furthest, as GNU diff does.
// The script is then valid but need not be minimal.
class MyersDiff {
 public:
  // Line numbers are dense: below `distinct`.
  MyersDiff(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b, std::size_t distinct,
            std::size_t exact_edits)
      : a_(a),
        b_(b),
        half_limit_(static_cast<std::ptrdiff_t>(std::max<std::size_t>(exact_edits / 2, 1))),
        exact_edits_(exact_edits),
        removed_(a.size(), false),
        added_(b.size(), false) {
    const std::size_t width = 2 * (a.size() + b.size()) + 3;
    forward_.assign(width, 0);
    backward_.assign(width, 0);
    count_a_.assign(distinct, 0);
    count_b_.assign(distinct, 0);
    at_b_.assign(distinct, 0);
  }

  void run() {
    compare(0, static_cast<std::ptrdiff_t>(a_.size()), 0, static_cast<std::ptrdiff_t>(b_.size()));
  }

  const std::vector<bool>& removed() const { return removed_; }
  const std::vector<bool>& added() const { return added_; }

 private:
  struct Snake {
    std::ptrdiff_t x0, y0, x1, y1;  // the middle snake runs from (x0, y0) to (x1, y1)
    bool minimal = true;            // false: a cut where the bounded search stopped
  };

  void compare(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi, std::ptrdiff_t b_lo,
               std::ptrdiff_t b_hi) {
    while (a_lo < a_hi && b_lo < b_hi && a_[a_lo] == b_[b_lo]) {
      ++a_lo;
      ++b_lo;
    }
    while (a_lo < a_hi && b_lo < b_hi && a_[a_hi - 1] == b_[b_hi - 1]) {
      --a_hi;
      --b_hi;
    }
    if (a_lo == a_hi) {
      std::fill(added_.begin() + b_lo, added_.begin() + b_hi, true);
      return;
    }
    if (b_lo == b_hi) {
      std::fill(removed_.begin() + a_lo, removed_.begin() + a_hi, true);
      return;
    }
    // Both sides are non-empty and differ at both ends, so at least two edits remain and each
    // half holds strictly fewer: the recursion ends. A cut leaves each side a shorter stretch.
    const Snake s = middle_snake(a_lo, a_hi, b_lo, b_hi);
    if (!s.minimal && cut_at_unique_lines(a_lo, a_hi, b_lo, b_hi)) {
      return;
    }
    if (s.x0 == a_lo && s.y0 == b_lo && s.x1 == a_hi && s.y1 == b_hi) {
      // No cut inside the stretch (never expected): the stretch replaced whole is still valid.
      std::fill(removed_.begin() + a_lo, removed_.begin() + a_hi, true);
      std::fill(added_.begin() + b_lo, added_.begin() + b_hi, true);
      return;
    }
    compare(a_lo, s.x0, b_lo, s.y0);
    compare(s.x1, a_hi, s.y1, b_hi);
  }

  // The lines found once in each side of the stretch, paired, and of those the longest run in
  // the same order on both sides; the pieces between them are compared one by one. False when
  // no line qualifies.
  bool cut_at_unique_lines(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi, std::ptrdiff_t b_lo,
                           std::ptrdiff_t b_hi) {
    for (std::ptrdiff_t i = a_lo; i < a_hi; ++i) ++count_a_[a_[i]];
    for (std::ptrdiff_t j = b_lo; j < b_hi; ++j) {
      ++count_b_[b_[j]];
      at_b_[b_[j]] = j;
    }
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> pairs;  // (old, new) positions
    for (std::ptrdiff_t i = a_lo; i < a_hi; ++i) {
      if (count_a_[a_[i]] == 1 && count_b_[a_[i]] == 1) pairs.emplace_back(i, at_b_[a_[i]]);
    }
    for (std::ptrdiff_t i = a_lo; i < a_hi; ++i) count_a_[a_[i]] = 0;
    for (std::ptrdiff_t j = b_lo; j < b_hi; ++j) count_b_[b_[j]] = 0;
    if (pairs.empty()) {
      return false;
    }

    // Patience sorting: tops[p] is the pair ending the best increasing run of length p + 1.
    std::vector<std::size_t> tops;
    std::vector<std::ptrdiff_t> before(pairs.size(), -1);
    for (std::size_t p = 0; p < pairs.size(); ++p) {
      const auto pile = std::lower_bound(tops.begin(), tops.end(), pairs[p].second,
                                         [&](std::size_t t, std::ptrdiff_t y) { return pairs[t].second < y; });
      if (pile != tops.begin()) before[p] = static_cast<std::ptrdiff_t>(*(pile - 1));
      if (pile == tops.end()) {
        tops.push_back(p);
      } else {
        *pile = p;
      }
    }
    std::vector<std::size_t> chain;
    for (auto p = static_cast<std::ptrdiff_t>(tops.back()); p >= 0; p = before[static_cast<std::size_t>(p)]) {
      chain.push_back(static_cast<std::size_t>(p));
    }
    std::ptrdiff_t x = a_lo;
    std::ptrdiff_t y = b_lo;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const auto [i, j] = pairs[*it];
      compare_alone(x, i, y, j);
      x = i + 1;
      y = j + 1;
    }
    compare_alone(x, a_hi, y, b_hi);
    return true;
  }

  // A piece between two cuts as a difference of its own: most of the lines moved out of it
  // are missing from the other side's piece, so they are left out of its search.
  void compare_alone(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi, std::ptrdiff_t b_lo, std::ptrdiff_t b_hi) {
    const auto a = a_.subspan(static_cast<std::size_t>(a_lo), static_cast<std::size_t>(a_hi - a_lo));
    const auto b = b_.subspan(static_cast<std::size_t>(b_lo), static_cast<std::size_t>(b_hi - b_lo));
    for (const DiffHunk& h : diff_lines(a, b, exact_edits_)) {
      std::fill(removed_.begin() + a_lo + static_cast<std::ptrdiff_t>(h.old_begin),
                removed_.begin() + a_lo + static_cast<std::ptrdiff_t>(h.old_end), true);
      std::fill(added_.begin() + b_lo + static_cast<std::ptrdiff_t>(h.new_begin),
                added_.begin() + b_lo + static_cast<std::ptrdiff_t>(h.new_end), true);
    }
  }

  Snake middle_snake(std::ptrdiff_t a_lo, std::ptrdiff_t a_hi, std::ptrdiff_t b_lo,
                     std::ptrdiff_t b_hi) {
    const std::ptrdiff_t n = a_hi - a_lo;
    const std::ptrdiff_t m = b_hi - b_lo;
    const std::ptrdiff_t delta = n - m;
    const bool odd = (delta & 1) != 0;
    const std::ptrdiff_t max_d = (n + m + 1) / 2;
    const std::ptrdiff_t offset = max_d + 1;
    auto at = [&](std::vector<std::ptrdiff_t>& v, std::ptrdiff_t k) -> std::ptrdiff_t& {
      return v[static_cast<std::size_t>(k + offset)];
    };
    at(forward_, 1) = 0;
    at(backward_, 1) = 0;
    for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && at(forward_, k - 1) < at(forward_, k + 1)))
                               ? at(forward_, k + 1)
                               : at(forward_, k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x;
        const std::ptrdiff_t y0 = y;
        while (x < n && y < m && a_[a_lo + x] == b_[b_lo + y]) {
          ++x;
          ++y;
        }
        at(forward_, k) = x;
        const std::ptrdiff_t back_k = delta - k;
        if (odd && back_k >= -(d - 1) && back_k <= d - 1 && x + at(backward_, back_k) >= n) {
          return Snake{a_lo + x0, b_lo + y0, a_lo + x, b_lo + y};
        }
      }
      for (std::ptrdiff_t k = -d; k <= d; k += 2) {
        std::ptrdiff_t x = (k == -d || (k != d && at(backward_, k - 1) < at(backward_, k + 1)))
                               ? at(backward_, k + 1)
                               : at(backward_, k - 1) + 1;
        std::ptrdiff_t y = x - k;
        const std::ptrdiff_t x0 = x;
        const std::ptrdiff_t y0 = y;
        while (x < n && y < m && a_[a_hi - 1 - x] == b_[b_hi - 1 - y]) {
          ++x;
          ++y;
        }
        at(backward_, k) = x;
        const std::ptrdiff_t fwd_k = delta - k;
        if (!odd && fwd_k >= -d && fwd_k <= d && x + at(forward_, fwd_k) >= n) {
          return Snake{a_hi - x, b_hi - y, a_hi - x0, b_hi - y0};
        }
      }
      if (d == half_limit_) {
        return furthest_point(d, n, m, a_lo, b_lo, at);
      }
    }
    // Unreachable: the two searches always meet by max_d.
    return Snake{a_lo, b_lo, a_lo, b_lo};
  }

  // Where either search, stopped after d edits, got furthest into the stretch: an empty snake
  // there, strictly inside the stretch. The whole stretch when neither got anywhere.
  template <typename At>
  Snake furthest_point(std::ptrdiff_t d, std::ptrdiff_t n, std::ptrdiff_t m, std::ptrdiff_t a_lo,
                       std::ptrdiff_t b_lo, At& at) {
    std::ptrdiff_t best = 0;
    std::ptrdiff_t best_x = 0;
    std::ptrdiff_t best_y = 0;
    auto consider = [&](std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t progress) {
      if (x >= 0 && x <= n && y >= 0 && y <= m && progress > best && (x + y) > 0 && (x + y) < n + m) {
        best = progress;
        best_x = x;
        best_y = y;
      }
    };
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      const std::ptrdiff_t fx = at(forward_, k);
      consider(fx, fx - k, fx + (fx - k));
      const std::ptrdiff_t bx = at(backward_, k);
      consider(n - bx, m - (bx - k), bx + (bx - k));
    }
    if (best == 0) {
      return Snake{a_lo, b_lo, a_lo + n, b_lo + m, false};
    }
    return Snake{a_lo + best_x, b_lo + best_y, a_lo + best_x, b_lo + best_y, false};
  }

  std::span<const std::uint32_t> a_;
  std::span<const std::uint32_t> b_;
  std::ptrdiff_t half_limit_;
  std::size_t exact_edits_;
  std::vector<bool> removed_;
  std::vector<bool> added_;
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
  // Occurrences of each line number in the stretch being cut, and where in `b_` it was seen.
  std::vector<std::uint32_t> count_a_;
  std::vector<std::uint32_t> count_b_;
  std::vector<std::ptrdiff_t> at_b_;
};

// The hunks read off the marks: runs of removed old lines and added new lines, between lines
// the two have in common.
std::vector<DiffHunk> hunks_of(const std::vector<bool>& removed, const std::vector<bool>& added) {
  std::vector<DiffHunk> out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < removed.size() || j < added.size()) {
    if ((i < removed.size() && removed[i]) || (j < added.size() && added[j])) {
      DiffHunk h{i, i, j, j};
      while (i < removed.size() && removed[i]) ++i;
      while (j < added.size() && added[j]) ++j;
      h.old_end = i;
      h.new_end = j;
      out.push_back(h);
    } else {
      ++i;
      ++j;
    }
  }
  return out;
}

// Which line numbers a sequence holds. Numbers from a LineTable are dense, so a flag per number
// is used; sparse ones fall back to a hash set.
class NumberSet {
 public:
  NumberSet(std::span<const std::uint32_t> ids, std::uint32_t max_id, bool dense) : dense_(dense) {
    if (dense_) {
      flags_.assign(static_cast<std::size_t>(max_id) + 1, false);
      for (std::uint32_t id : ids) flags_[id] = true;
    } else {
      set_.insert(ids.begin(), ids.end());
    }
  }
  bool contains(std::uint32_t id) const {
    return dense_ ? id < flags_.size() && flags_[id] : set_.contains(id);
  }

 private:
  bool dense_;
  std::vector<bool> flags_;
  std::unordered_set<std::uint32_t> set_;
};

// The lines of `ids` that also occur in `other`, with their positions; the others are marked.
struct Kept {
  std::vector<std::uint32_t> ids;
  std::vector<std::size_t> at;
};

Kept keep_shared(std::span<const std::uint32_t> ids, const NumberSet& other, std::vector<bool>& marks) {
  Kept kept;
  kept.ids.reserve(ids.size());
  kept.at.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (other.contains(ids[i])) {
      kept.ids.push_back(ids[i]);
      kept.at.push_back(i);
    } else {
      marks[i] = true;
    }
  }
  return kept;
}

}  // namespace

std::vector<DiffHunk> diff_lines(std::span<const std::uint32_t> old_ids,
                                 std::span<const std::uint32_t> new_ids, std::size_t exact_edits) {
  // A line that the other text lacks is an edit in every script, so leaving it out of the
  // search keeps the script minimal, while the search, quadratic in the number of edits, only
  // meets lines that can match: a rewritten text costs no more than an untouched one.
  std::uint32_t max_id = 0;
  for (std::uint32_t id : old_ids) max_id = std::max(max_id, id);
  for (std::uint32_t id : new_ids) max_id = std::max(max_id, id);
  const bool dense = max_id / 4 <= old_ids.size() + new_ids.size();
  const NumberSet in_old(old_ids, max_id, dense);
  const NumberSet in_new(new_ids, max_id, dense);
  std::vector<bool> removed(old_ids.size(), false);
  std::vector<bool> added(new_ids.size(), false);
  const Kept old_kept = keep_shared(old_ids, in_new, removed);
  const Kept new_kept = keep_shared(new_ids, in_old, added);

  // Renumbered densely from 0, so that the search can count lines in plain arrays.
  constexpr std::uint32_t kUnseen = UINT32_MAX;
  std::unordered_map<std::uint32_t, std::uint32_t> sparse_numbers;
  std::vector<std::uint32_t> dense_numbers(dense ? static_cast<std::size_t>(max_id) + 1 : 0, kUnseen);
  std::uint32_t distinct = 0;
  auto renumber = [&](std::uint32_t id) {
    std::uint32_t& n = dense ? dense_numbers[id] : sparse_numbers.try_emplace(id, kUnseen).first->second;
    if (n == kUnseen) n = distinct++;
    return n;
  };
  std::vector<std::uint32_t> old_dense;
  std::vector<std::uint32_t> new_dense;
  old_dense.reserve(old_kept.ids.size());
  new_dense.reserve(new_kept.ids.size());
  for (std::uint32_t id : old_kept.ids) old_dense.push_back(renumber(id));
  for (std::uint32_t id : new_kept.ids) new_dense.push_back(renumber(id));
  MyersDiff diff(old_dense, new_dense, distinct, exact_edits);
  diff.run();
  for (std::size_t k = 0; k < old_kept.at.size(); ++k) {
    if (diff.removed()[k]) removed[old_kept.at[k]] = true;
  }
  for (std::size_t k = 0; k < new_kept.at.size(); ++k) {
    if (diff.added()[k]) added[new_kept.at[k]] = true;
  }
  return hunks_of(removed, added);
}

}  // namespace velmora::document_merge
