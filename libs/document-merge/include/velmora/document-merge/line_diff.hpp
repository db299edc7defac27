// Line differences: splitting texts into lines, numbering distinct lines so that comparisons
// are integer comparisons, and Myers' minimal difference between two line sequences. The
// building block of the three-way merge; snapshots and synchronisation reuse it.
// Pure functions and value types; thread-safe. A LineTable's views point into the texts it was
// given, which must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora::document_merge {

// Lines keep their LF; the last may lack one. An empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Gives every distinct line (byte for byte) one small number, shared by all texts added.
class LineTable {
 public:
  struct Text {
    std::vector<std::string_view> lines;
    std::vector<std::uint32_t> ids;
  };

  Text add(std::string_view text);

 private:
  std::unordered_map<std::string_view, std::uint32_t> ids_;
};

// A changed stretch: old lines [old_begin, old_end) became new lines [new_begin, new_end).
// Either range may be empty (pure insertion or deletion), never both.
struct DiffHunk {
  std::size_t old_begin = 0;
  std::size_t old_end = 0;
  std::size_t new_begin = 0;
  std::size_t new_end = 0;

  bool operator==(const DiffHunk&) const = default;
};

// An edit script from `old_ids` to `new_ids`, as hunks in order, separated by at least one
// common line: Myers' minimal one (linear space) while the shared lines need at most
// `exact_edits` edits (the snapshot word comparison asks for the minimal script within 4,000);
// for text moved around beyond that, one cut at the lines found once on each side (patience),
// so that the cost stays near linear in the length. A larger bound costs its square in time
// on such text before the cut.
inline constexpr std::size_t kMinimalDiffEdits = 4000;
std::vector<DiffHunk> diff_lines(std::span<const std::uint32_t> old_ids,
                                 std::span<const std::uint32_t> new_ids,
                                 std::size_t exact_edits = kMinimalDiffEdits);

}  // namespace velmora::document_merge
