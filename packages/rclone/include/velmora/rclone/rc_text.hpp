// Small pure routines over rclone's texts: filter lines into include and exclude rules,
// terminal colour codes removed from its messages, and the lock file named by a "prior lock
// file found" failure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::rclone {

struct FilterRules {
  std::vector<std::string> include;
  std::vector<std::string> exclude;
};

// "+ pattern" includes, "- pattern" excludes, a bare pattern excludes; blank lines are skipped.
FilterRules split_filter_rules(const std::vector<std::string>& lines);
std::string strip_ansi(std::string_view text);
std::optional<std::string> lock_file_from_error(std::string_view first, std::optional<std::string_view> second = {});

}  // namespace velmora::rclone
