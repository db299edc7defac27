#include "velmora/util-io/process_table.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "velmora/util-io/child_process.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

using namespace std::chrono_literals;
using namespace velmora::util_io;

TEST(ProcessTable, parse_pid) {
  struct Case {
    std::string_view text;
    std::optional<int> pid;
  };
  for (const Case& c : {Case{"42", 42}, Case{" 42\n", 42}, Case{"+7", 7}, Case{"2147483647", 2147483647}, Case{"0", {}},
                        Case{"2147483648", {}}, Case{"-1", {}}, Case{"4x", {}}, Case{"", {}}, Case{"self", {}}, Case{"++1", {}}}) {
    EXPECT_EQ(parse_pid(c.text), c.pid) << c.text;
  }
}

// A child with a marker argument is found by it, with its arguments and executable; this
// process never is.
TEST(ProcessTable, finds_a_running_child_by_its_arguments) {
  const std::string marker = "velmora-process-table-" + std::to_string(::getpid());
  // A loop, so that the shell stays (a lone command may replace it).
  const std::string script = "while :; do sleep 1; done";
  auto child = ChildProcess::spawn(ChildOptions{{"/bin/sh", "-c", script, marker}});
  ASSERT_TRUE(child.has_value()) << child.error();
  const auto has_marker = [&](const std::vector<std::string>& args) { return std::ranges::find(args, marker) != args.end(); };
  // Until the exec has replaced the forked image; and the shell's own forks of `sleep` carry its
  // arguments for a moment too, until their exec.
  const std::vector<int> expected{child->pid()};
  std::vector<int> found;
  for (int i = 0; i < 500 && found != expected; ++i) {
    found = processes_where(has_marker);
    if (found != expected) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(process_arguments(child->pid()), (std::vector<std::string>{"/bin/sh", "-c", script, marker}));
  auto exe = process_executable(child->pid());
  ASSERT_TRUE(exe.has_value());
  EXPECT_TRUE(same_executable(*exe, "/bin/sh")) << *exe;
  // Started after this process: a start time no earlier than ours.
  auto started = process_started(child->pid());
  ASSERT_TRUE(started.has_value());
  EXPECT_GE(*started, process_started(::getpid()).value());
  EXPECT_EQ(process_started(child->pid()), started);
  const auto everyone = processes_where([](const std::vector<std::string>&) { return true; });
  EXPECT_EQ(std::ranges::find(everyone, static_cast<int>(::getpid())), everyone.end());

  const int pid = child->pid();
  (void)child->kill();
  EXPECT_EQ(process_arguments(pid), std::nullopt);
  EXPECT_EQ(process_executable(pid), std::nullopt);
  EXPECT_EQ(process_started(pid), std::nullopt);
  EXPECT_TRUE(processes_where(has_marker).empty());
}

TEST(ProcessTable, same_executable_by_path_or_canonical_form) {
  velmora::util_io::testing::TempDir dir;
  std::filesystem::create_symlink("/bin/sh", dir / "sh");
  EXPECT_TRUE(same_executable("/usr/bin/../bin/env", "/usr/bin/env"));
  EXPECT_TRUE(same_executable((dir / "sh").string(), "/bin/sh"));
  EXPECT_FALSE(same_executable("/bin/sh", "/usr/bin/env"));
  EXPECT_FALSE(same_executable("/nonexistent/a", "/nonexistent/b"));
}
