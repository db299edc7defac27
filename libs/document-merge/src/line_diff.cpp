#include "velmora/document-merge/line_diff.hpp"

#include <algorithm>
#include <cstdint>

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
class MyersDiff {
 public:
  MyersDiff(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b)
      : a_(a), b_(b), removed_(a.size(), false), added_(b.size(), false) {
    const std::size_t width = 2 * (a.size() + b.size()) + 3;
    forward_.assign(width, 0);
    backward_.assign(width, 0);
  }

  std::vector<DiffHunk> run() {
    compare(0, static_cast<std::ptrdiff_t>(a_.size()), 0, static_cast<std::ptrdiff_t>(b_.size()));
    return hunks();
  }

 private:
  struct Snake {
    std::ptrdiff_t x0, y0, x1, y1;  // the middle snake runs from (x0, y0) to (x1, y1)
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
    // half holds strictly fewer: the recursion ends.
    const Snake s = middle_snake(a_lo, a_hi, b_lo, b_hi);
    compare(a_lo, s.x0, b_lo, s.y0);
    compare(s.x1, a_hi, s.y1, b_hi);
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
    }
    // Unreachable: the two searches always meet by max_d.
    return Snake{a_lo, b_lo, a_lo, b_lo};
  }

  std::vector<DiffHunk> hunks() const {
    std::vector<DiffHunk> out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < removed_.size() || j < added_.size()) {
      if ((i < removed_.size() && removed_[i]) || (j < added_.size() && added_[j])) {
        DiffHunk h{i, i, j, j};
        while (i < removed_.size() && removed_[i]) ++i;
        while (j < added_.size() && added_[j]) ++j;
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

  std::span<const std::uint32_t> a_;
  std::span<const std::uint32_t> b_;
  std::vector<bool> removed_;
  std::vector<bool> added_;
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
};

}  // namespace

std::vector<DiffHunk> diff_lines(std::span<const std::uint32_t> old_ids,
                                 std::span<const std::uint32_t> new_ids) {
  return MyersDiff(old_ids, new_ids).run();
}

}  // namespace velmora::document_merge
