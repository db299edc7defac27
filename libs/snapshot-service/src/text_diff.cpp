#include "velmora/snapshot-service/text_diff.hpp"

#include <algorithm>
#include <cstdint>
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

std::vector<std::string_view> split_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = util_io::next_code_point(text, pos);
    if (util_io::is_white_space(c)) {
      tokens.push_back(text.substr(start, pos - start));
      start = pos;
    }
  }
  if (start < text.size()) tokens.push_back(text.substr(start));
  return tokens;
}

TextDiff diff_texts(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> old_tokens = split_tokens(old_text);
  const std::vector<std::string_view> new_tokens = split_tokens(new_text);
  // Tokens compared as small numbers, as the line diff wants them.
  std::unordered_map<std::string_view, std::uint32_t> numbers;
  const auto number = [&](const std::vector<std::string_view>& tokens) {
    std::vector<std::uint32_t> ids;
    ids.reserve(tokens.size());
    for (std::string_view t : tokens) {
      ids.push_back(numbers.try_emplace(t, static_cast<std::uint32_t>(numbers.size())).first->second);
    }
    return ids;
  };
  const std::vector<std::uint32_t> old_ids = number(old_tokens);
  const std::vector<std::uint32_t> new_ids = number(new_tokens);

  TextDiff diff;
  diff.ops.reserve(std::max(old_tokens.size(), new_tokens.size()));
  const auto emit = [&](TextOp::Kind kind, std::string_view token) { diff.ops.push_back({kind, std::string(token)}); };
  std::size_t old_pos = 0;
  for (const document_merge::DiffHunk& hunk : document_merge::diff_lines(old_ids, new_ids)) {
    for (; old_pos < hunk.old_begin; ++old_pos) emit(TextOp::Kind::equal, old_tokens[old_pos]);
    for (std::size_t i = hunk.old_begin; i < hunk.old_end; ++i) emit(TextOp::Kind::remove, old_tokens[i]);
    for (std::size_t i = hunk.new_begin; i < hunk.new_end; ++i) emit(TextOp::Kind::insert, new_tokens[i]);
    old_pos = hunk.old_end;
  }
  for (; old_pos < old_tokens.size(); ++old_pos) emit(TextOp::Kind::equal, old_tokens[old_pos]);
  return diff;
}

}  // namespace velmora::snapshot_service
