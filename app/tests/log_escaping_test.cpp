// A logged text cannot forge a log line: control characters of messages, targets and field
// values are escaped, so every record stays one line of the daily file.
#include <gtest/gtest.h>

#include <chrono>

#include "velmora/app/logging.hpp"

namespace velmora::app {
namespace {

using util_io::LogLevel;

TEST(LogEscaping, control_characters_are_escaped_and_each_record_is_one_line) {
  const auto when = std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + std::chrono::hours{10};
  struct Case {
    std::string message;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string line;
  };
  const Case cases[] = {
      {"saved\n2025-03-03T10:00:00.000000Z ERROR project_manager: forged", {},
       R"(2025-03-03T10:00:00.000000Z  INFO frontend: saved\n2025-03-03T10:00:00.000000Z ERROR project_manager: forged)"},
      {"a\rb\tc\x1b[31md\x7f", {}, R"(2025-03-03T10:00:00.000000Z  INFO frontend: a\rb\tc\u{1b}[31md\u{7f})"},
      {"plain words", {{"target", "frontend::x\ny"}, {"path", "a\x01" "b"}, {"n", "12"}},
       R"(2025-03-03T10:00:00.000000Z  INFO frontend: plain words target="frontend::x\ny" path="a\u{1}b" n=12)"},
      {"no controls: \\n stays as typed", {}, R"(2025-03-03T10:00:00.000000Z  INFO frontend: no controls: \n stays as typed)"},
  };
  for (const auto& c : cases) {
    const std::string line = format_log_line(util_io::LogRecord{LogLevel::info, "frontend", c.message, c.fields}, when,
                                             false);
    EXPECT_EQ(line, c.line + "\n");
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  }
}

}  // namespace
}  // namespace velmora::app
