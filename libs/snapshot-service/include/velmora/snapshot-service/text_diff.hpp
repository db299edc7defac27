// The word-level comparison of two texts shown when snapshots are compared: both texts are cut
// into tokens (a run of characters up to and including one white-space character), and the
// minimal edit script between the token sequences (Myers) is given one operation per token.
// Pure functions; thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::snapshot_service {

struct TextOp {
  enum class Kind { equal, insert, remove };
  Kind kind = Kind::equal;
  std::string text;
  bool operator==(const TextOp&) const = default;
};

struct TextDiff {
  std::vector<TextOp> ops;
  bool operator==(const TextDiff&) const = default;
};

// "equal", "insert", "delete"
std::string_view text_op_name(TextOp::Kind kind);

// Each token ends with one white-space character (Unicode White_Space), except perhaps the
// last; they concatenate to the text. An empty text has none.
std::vector<std::string_view> split_tokens(std::string_view text);

// Texts further apart than this many token insertions and deletions are not given the minimal
// script, whose cost grows with the square of that distance (a long chapter rewritten would take
// minutes): their lines are matched first, and each changed stretch of lines is compared alone,
// or shown replaced whole when it is as far apart by itself.
inline constexpr std::size_t kExactDiffLimit = 4000;

// From `old_text` to `new_text`: equal tokens carry the old side's text, and in a replaced
// stretch every deletion comes before every insertion. The equal and delete texts concatenate
// to the old text, the equal and insert texts to the new one. Within `exact_limit` edits the
// script is a minimal one (Myers).
TextDiff diff_texts(std::string_view old_text, std::string_view new_text);
TextDiff diff_texts(std::string_view old_text, std::string_view new_text, std::size_t exact_limit);

}  // namespace velmora::snapshot_service
