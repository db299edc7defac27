/*
 * Decides which log records are written, by matching a record's target against a list of
 * directives. build_log_filter parses the comma-separated environment value, drops pieces it can't
 * read and appends the built-in directives. LogFilter::enabled then lets the longest matching
 * target prefix set the most detailed level that passes. The built-in directives can be added to
 * but not changed from the environment.
 */
#include "velmora/app/log_filter.hpp"

#include <algorithm>
#include <cctype>

#include "velmora/app/folders.hpp"
#include "velmora/util-io/file_read.hpp"

namespace velmora::app {

namespace {

// The cloud_sync command target is also covered by "velmora", but its longer prefix wins and lets
// debug records through.
const std::vector<LogDirective>& defaults() {
  static const std::vector<LogDirective> d = {
      {"velmora", FilterLevel::info},
      {"velmora_app::commands::cloud_sync", FilterLevel::debug},
      {"command_api", FilterLevel::info},
      {"story_bible", FilterLevel::info},
      {"cloud_sync", FilterLevel::debug},
      {"project_manager", FilterLevel::info},
      {"frontend", FilterLevel::info},
      {"assistant", FilterLevel::info},
  };
  return d;
}

// Ignores letter case, and nullopt lets the caller go on to read the word as a target.
std::optional<FilterLevel> parse_level(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "off") return FilterLevel::off;
  if (lower == "error") return FilterLevel::error;
  if (lower == "warn" || lower == "warning") return FilterLevel::warn;
  if (lower == "info") return FilterLevel::info;
  if (lower == "debug") return FilterLevel::debug;
  if (lower == "trace") return FilterLevel::trace;
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  if (target.empty()) return false;
  return std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

// Records have no trace level of their own, so a directive set to trace admits the same records as
// one set to debug.
FilterLevel severity(util_io::LogLevel level) {
  switch (level) {
    case util_io::LogLevel::error: return FilterLevel::error;
    case util_io::LogLevel::warn: return FilterLevel::warn;
    case util_io::LogLevel::info: return FilterLevel::info;
    case util_io::LogLevel::debug: return FilterLevel::debug;
  }
  return FilterLevel::info;
}

}  // namespace

std::span<const LogDirective> default_log_directives() { return defaults(); }

// "debug" sets a level for every target, "cloud_sync" alone admits everything from that target,
// and "cloud_sync=warn" limits it. A piece with brackets or braces is rejected whole.
std::optional<LogDirective> parse_log_directive(std::string_view text) {
  text = util_io::trim_ascii(text);
  if (text.empty() || text.find_first_of("[]{}") != std::string_view::npos) {
    return std::nullopt;
  }
  auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    // Levels are tried first, so a target that is itself called "info" has to be written with an
    // equals sign.
    if (auto level = parse_level(text)) return LogDirective{"", *level};
    if (valid_target(text)) return LogDirective{std::string(text), FilterLevel::trace};
    return std::nullopt;
  }
  auto target = util_io::trim_ascii(text.substr(0, eq));
  auto level = parse_level(util_io::trim_ascii(text.substr(eq + 1)));
  if (!level || !valid_target(target)) return std::nullopt;
  return LogDirective{std::string(target), *level};
}

// Matches by leading characters, not by whole module names: "velmora" also covers
// velmora_app::engines. An empty directive target matches everything, and a record that matches no
// directive is not written.
bool LogFilter::enabled(util_io::LogLevel level, std::string_view target) const {
  const LogDirective* best = nullptr;
  for (const auto& d : directives_) {
    if (target.substr(0, d.target.size()) != d.target) continue;
    // On equal length the later directive wins, so order in the list matters.
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  // Relies on FilterLevel being ordered from error up to trace: an info record passes a debug
  // directive but not a warn one.
  return best != nullptr && best->level != FilterLevel::off && severity(level) <= best->level;
}

LogFilter build_log_filter(std::optional<std::string_view> env_value) {
  std::vector<LogDirective> out;
  if (env_value) {
    std::string_view rest = *env_value;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      // With no comma left, substr takes the rest of the text, and the next line then ends the
      // loop.
      auto piece = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      auto directive = parse_log_directive(piece);
      if (!directive) continue;
      // Given "velmora=trace,spdlog=warn", only spdlog=warn is kept, because velmora already has a
      // built-in directive. A bare "debug" is kept and governs targets the defaults don't cover.
      bool is_default = std::any_of(defaults().begin(), defaults().end(),
                                    [&](const LogDirective& d) { return d.target == directive->target; });
      if (!is_default) out.push_back(std::move(*directive));
    }
  }
  out.insert(out.end(), defaults().begin(), defaults().end());
  return LogFilter(std::move(out));
}

LogFilter build_log_filter() {
  auto value = process_env(kLogFilterEnv);
  // The view points into value, which lives until the call returns; parsed directives hold their
  // own strings.
  return build_log_filter(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

}  // namespace velmora::app
