// The log filter: "target=level" directives (from $VELMORA_LOG and the defaults that are always
// in force), the directive with the longest matching target deciding. Plain values; a built
// filter is safe to share between threads.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/util-io/log.hpp"

namespace velmora::app {

inline constexpr std::string_view kLogFilterEnv = "VELMORA_LOG";

enum class FilterLevel { off, error, warn, info, debug, trace };

struct LogDirective {
  std::string target;  // a plain prefix of event targets; empty applies to every target
  FilterLevel level;
  friend bool operator==(const LogDirective&, const LogDirective&) = default;
};

// The directives that are always in force, in order; each replaces an environment directive
// with the same target.
std::span<const LogDirective> default_log_directives();

// "target=level", "level" (every target) or "target" (trace); nothing when it does not parse.
std::optional<LogDirective> parse_log_directive(std::string_view text);

class LogFilter {
 public:
  explicit LogFilter(std::vector<LogDirective> directives) : directives_(std::move(directives)) {}
  // The directive with the longest target that prefixes `target` decides; none: not written.
  bool enabled(util_io::LogLevel level, std::string_view target) const;
  const std::vector<LogDirective>& directives() const { return directives_; }

 private:
  std::vector<LogDirective> directives_;
};

// The comma-separated directives of `env_value` (unparsable ones skipped), then the defaults.
LogFilter build_log_filter(std::optional<std::string_view> env_value);
// From $VELMORA_LOG.
LogFilter build_log_filter();

}  // namespace velmora::app
