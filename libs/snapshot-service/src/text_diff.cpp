/*
 * Compares two texts word by word and returns one operation per token. The texts are cut into
 * tokens, equal tokens get equal numbers, and TokenDiff::run() searches on the numbers.
 * within_cost() first finds out cheaply whether the minimal script is affordable; if not, lines
 * are matched and each changed stretch goes through run() once more, without a second split into
 * lines. Operations are appended in text order, so each branch must emit its stretch fully and
 * once.
 */
#include "velmora/snapshot-service/text_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <unordered_map>

#include "velmora/document-merge/line_diff.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::snapshot_service {

std::string_view text_op_name(TextOp::Kind kind) {
  switch (kind) {
    case TextOp::Kind::equal: return "equal";
    case TextOp::Kind::insert: return "insert";
    case TextOp::Kind::remove: return "delete";
  }
  return "equal";
}

// The tokens are views into `text`, which must outlive them. "a  b" gives "a ", " " and "b": a
// second space is a token of its own, so no character is lost.
std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_code_point() moves `pos` past the character, so the white space just read falls inside
    // the token cut below.
    const char32_t c = util_io::next_code_point(text, pos);
    if (util_io::is_white_space(c)) {
      tokens.push_back(text.substr(start, pos - start));
      start = pos;
    }
  }
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}

namespace {

using Ids = std::span<const std::uint32_t>;

// Whether the edit distance (insertions plus deletions) between `a` and `b` is at most `limit`:
// Myers' forward search, given up after `limit` edits, so it costs about limit² steps plus the
// common runs it follows however far apart the texts are.
bool within_cost(Ids a, Ids b, std::size_t limit) {
  const auto n = static_cast<std::ptrdiff_t>(a.size());
  const auto m = static_cast<std::ptrdiff_t>(b.size());
  // Deleting all of `a` and inserting all of `b` always works, so no search needs more than the
  // two sizes added up.
  const auto max_d = static_cast<std::ptrdiff_t>(std::min(limit, a.size() + b.size()));
  const std::ptrdiff_t offset = max_d + 1;
  // Diagonals -max_d - 1 to max_d + 1 are addressed, which makes 2 * max_d + 3 cells, and `offset`
  // shifts the lowest to index 0. The zeros matter: the first round reads at(1) as its starting
  // point.
  std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * max_d + 3), 0);
  const auto at = [&](std::ptrdiff_t k) -> std::ptrdiff_t& { return v[static_cast<std::size_t>(k + offset)]; };
  for (std::ptrdiff_t d = 0; d <= max_d; ++d) {
    for (std::ptrdiff_t k = -d; k <= d; k += 2) {
      // `x` is the furthest position in `a` on diagonal k = x - y. Coming from k + 1 is an
      // insertion and keeps x; coming from k - 1 is a deletion and adds one. The outermost
      // diagonals have just one neighbour to come from. For {1, 2} against {1, 3}, round 0 stops
      // at x = 1, round 1 reaches x = 1 and x = 2, and round 2 ends at (2, 2): distance 2.
      std::ptrdiff_t x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      std::ptrdiff_t y = x - k;
      while (x < n && y >= 0 && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      at(k) = x;
      // Positions may run past either end, since diagonals are not clipped, hence >= and not ==.
      if (x >= n && y >= m) return true;
    }
  }
  return false;
}

// Token ranges [begin, end) of the lines: a line ends with a token that ends in a line feed.
std::vector<std::pair<std::size_t, std::size_t>> token_lines(const std::vector<std::string_view>& tokens,
                                                             std::size_t begin, std::size_t end) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  std::size_t start = begin;
  for (std::size_t i = begin; i < end; ++i) {
    if (tokens[i].ends_with('\n')) {
      lines.emplace_back(start, i + 1);
      start = i + 1;
    }
  }
  // A last line without a line feed still counts, so the ranges cover [begin, end) without gaps.
  // An empty range has no lines.
  if (start < end) lines.emplace_back(start, end);
  return lines;
}

// Holds both token lists by reference and appends to the caller's TextDiff, so all three must
// outlive it.
class TokenDiff {
 public:
  TokenDiff(const std::vector<std::string_view>& old_tokens, const std::vector<std::string_view>& new_tokens,
            std::size_t exact_limit, TextDiff& out)
      : old_(old_tokens), new_(new_tokens), limit_(exact_limit), out_(out) {
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    const auto number = [&](const std::vector<std::string_view>& tokens) {
      std::vector<std::uint32_t> ids;
      ids.reserve(tokens.size());
      for (std::string_view t : tokens) {
        // The size is read before the insertion, so a new text gets the next free number and a
        // known one keeps its own. The map is shared by both sides: old "a b " is numbered 0, 1
        // and new "b c " 1, 2, so comparing numbers compares texts.
        ids.push_back(numbers.try_emplace(t, static_cast<std::uint32_t>(numbers.size())).first->second);
      }
      return ids;
    };
    old_ids_ = number(old_tokens);
    new_ids_ = number(new_tokens);
  }

  // The tokens old [a_lo, a_hi) against new [b_lo, b_hi): Myers' minimal script within the
  // limit; beyond it, the common start and end, then the lines matched (when `by_lines`) with
  // each changed stretch of lines compared alone, or else the rest replaced whole.
  void run(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi, bool by_lines) {
    const Ids a = Ids(old_ids_).subspan(a_lo, a_hi - a_lo);
    const Ids b = Ids(new_ids_).subspan(b_lo, b_hi - b_lo);
    // The limit applies to this stretch alone, so a changed stretch handed back by lined() gets
    // the full allowance again.
    if (within_cost(a, b, limit_)) return exact(a_lo, a_hi, b_lo, b_hi);
    // The common start and end are unchanged whatever lies between.
    const std::size_t a_end = a_hi;
    for (; a_lo < a_hi && b_lo < b_hi && old_ids_[a_lo] == new_ids_[b_lo]; ++a_lo, ++b_lo) {
      emit(TextOp::Kind::equal, old_[a_lo]);
    }
    // The common end is only measured here; it is emitted after the middle, up to the remembered
    // `a_end`, to keep the operations in text order.
    for (; a_lo < a_hi && b_lo < b_hi && old_ids_[a_hi - 1] == new_ids_[b_hi - 1]; --a_hi, --b_hi) {
    }
    // lined() emits nothing when it returns false, so replacing the whole middle afterwards
    // duplicates no token.
    if (!by_lines || !lined(a_lo, a_hi, b_lo, b_hi)) replaced(a_lo, a_hi, b_lo, b_hi);
    for (std::size_t i = a_hi; i < a_end; ++i) emit(TextOp::Kind::equal, old_[i]);
  }

 private:
  void exact(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    const Ids a = Ids(old_ids_).subspan(a_lo, a_hi - a_lo);
    const Ids b = Ids(new_ids_).subspan(b_lo, b_hi - b_lo);
    std::size_t pos = 0;
    // The hunks count from the start of the spans, hence the added a_lo and b_lo. What lies
    // between two hunks is equal on both sides and is taken from the old one.
    for (const document_merge::DiffHunk& hunk : document_merge::diff_lines(a, b)) {
      for (; pos < hunk.old_begin; ++pos) emit(TextOp::Kind::equal, old_[a_lo + pos]);
      replaced(a_lo + hunk.old_begin, a_lo + hunk.old_end, b_lo + hunk.new_begin, b_lo + hunk.new_end);
      pos = hunk.old_end;
    }
    for (; a_lo + pos < a_hi; ++pos) emit(TextOp::Kind::equal, old_[a_lo + pos]);
  }

  bool lined(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    const auto old_lines = token_lines(old_, a_lo, a_hi);
    const auto new_lines = token_lines(new_, b_lo, b_hi);
    // With at most one line on each side, matching lines could not divide the stretch any further.
    if (old_lines.size() < 2 && new_lines.size() < 2) return false;
    // Lines numbered by their text: the tokens of a line are adjacent views of one text.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    const auto number = [&](const std::vector<std::string_view>& tokens, const auto& lines) {
      std::vector<std::uint32_t> ids;
      ids.reserve(lines.size());
      for (const auto& [begin, end] : lines) {
        // Spans from the first token's start to the last token's end without copying; a line
        // always has at least one token, so tokens[end - 1] exists.
        const std::string_view text(tokens[begin].data(),
                                    static_cast<std::size_t>(tokens[end - 1].data() + tokens[end - 1].size() -
                                                             tokens[begin].data()));
        ids.push_back(numbers.try_emplace(text, static_cast<std::uint32_t>(numbers.size())).first->second);
      }
      return ids;
    };
    const std::vector<std::uint32_t> a = number(old_, old_lines);
    const std::vector<std::uint32_t> b = number(new_, new_lines);
    // Here the limit counts whole lines inserted or deleted, not tokens. It must be tested before
    // the first emit, as run() relies on a refusal leaving no output.
    if (!within_cost(a, b, limit_)) return false;
    std::size_t pos = 0;
    for (const document_merge::DiffHunk& hunk : document_merge::diff_lines(a, b)) {
      for (; pos < hunk.old_begin; ++pos) equal_line(old_lines[pos]);
      const auto [old_lo, old_hi] = tokens_of(old_lines, hunk.old_begin, hunk.old_end, a_hi);
      const auto [new_lo, new_hi] = tokens_of(new_lines, hunk.new_begin, hunk.new_end, b_hi);
      // Passing false keeps the recursion one level deep: a stretch still too far apart is
      // replaced whole, not split into lines again.
      run(old_lo, old_hi, new_lo, new_hi, false);
      pos = hunk.old_end;
    }
    for (; pos < old_lines.size(); ++pos) equal_line(old_lines[pos]);
    return true;
  }

  // The tokens of lines [begin, end); an empty range sits before line `begin` (or at `end_token`).
  static std::pair<std::size_t, std::size_t> tokens_of(const std::vector<std::pair<std::size_t, std::size_t>>& lines,
                                                       std::size_t begin, std::size_t end, std::size_t end_token) {
    // With lines {0, 3} and {3, 5}, the range [1, 2) gives tokens 3 to 5, [1, 1) gives the empty
    // range at 3, and [2, 2) the one at `end_token`. The empty ranges come from hunks that only
    // insert or only delete.
    const std::size_t lo = begin < lines.size() ? lines[begin].first : end_token;
    return {lo, end > begin ? lines[end - 1].second : lo};
  }

  void equal_line(std::pair<std::size_t, std::size_t> line) {
    for (std::size_t i = line.first; i < line.second; ++i) emit(TextOp::Kind::equal, old_[i]);
  }

  void replaced(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi) {
    for (std::size_t i = a_lo; i < a_hi; ++i) emit(TextOp::Kind::remove, old_[i]);
    for (std::size_t i = b_lo; i < b_hi; ++i) emit(TextOp::Kind::insert, new_[i]);
  }

  // The token is copied, so the finished TextDiff does not depend on the compared texts.
  void emit(TextOp::Kind kind, std::string_view token) { out_.ops.push_back({kind, std::string(token)}); }

  const std::vector<std::string_view>& old_;
  const std::vector<std::string_view>& new_;
  std::size_t limit_;
  TextDiff& out_;
  std::vector<std::uint32_t> old_ids_;
  std::vector<std::uint32_t> new_ids_;
};

}  // namespace

TextDiff diff_texts(std::string_view old_text, std::string_view new_text) {
  return diff_texts(old_text, new_text, kExactDiffLimit);
}

// "the cat sat" against "the dog sat" gives equal "the ", delete "cat ", insert "dog ", equal
// "sat".
TextDiff diff_texts(std::string_view old_text, std::string_view new_text, std::size_t exact_limit) {
  const std::vector<std::string_view> old_tokens = split_tokens(old_text);
  const std::vector<std::string_view> new_tokens = split_tokens(new_text);
  TextDiff diff;
  // A lower bound: each old token and each new token appears in some operation, and only equal
  // ones share it.
  diff.ops.reserve(std::max(old_tokens.size(), new_tokens.size()));
  TokenDiff(old_tokens, new_tokens, exact_limit, diff).run(0, old_tokens.size(), 0, new_tokens.size(), true);
  return diff;
}

}  // namespace velmora::snapshot_service
