/*
 * Runs ChildProcess and run_child against real programs, mostly short /bin/sh scripts whose output
 * or exit status shows what the child received. run_child covers the whole course from start to
 * collected output under a time limit, while spawn returns a handle, and the tests check how
 * terminate, detach or the end of that handle settles the child's fate. Pids are probed afterwards
 * to show that children were reaped.
 */
#include "velmora/util-io/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <gtest/gtest.h>
#include <thread>

#include "velmora/util-io/testing/temp_dir.hpp"

using namespace std::chrono_literals;
using velmora::util_io::ChildOptions;
using velmora::util_io::ChildProcess;
using velmora::util_io::ChildStream;
using velmora::util_io::run_child;

namespace {

// Signal 0 sends nothing and only tests whether the pid exists. A zombie still exists, so ESRCH
// shows that the child was reaped as well as ended.
bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

ChildOptions sh(std::string script) { return ChildOptions{{"/bin/sh", "-c", std::move(script)}, {}, ChildStream::pipe}; }

}  // namespace

TEST(ChildProcess, passes_arguments_verbatim_and_sets_the_environment) {
  // The word sh after the script becomes $0 and the last argument $1. Its semicolon and command
  // substitution would take effect if the arguments were joined into one shell line.
  auto opts = ChildOptions{{"/bin/sh", "-c", "printf '%s|%s|%s' \"$1\" \"$VELMORA_CHILD_TEST\" \"$HOME\"", "sh",
                            "a b; $(echo no)"},
                           {{"VELMORA_CHILD_TEST", "x y"}, {"HOME", "/replaced"}},
                           ChildStream::pipe};
  auto run = run_child(opts, 5s);
  ASSERT_TRUE(run.has_value()) << run.error();
  EXPECT_TRUE(run->exit.success());
  EXPECT_EQ(run->output, "a b; $(echo no)|x y|/replaced");
}

TEST(ChildProcess, output_routes) {
  struct Case {
    ChildStream out, err;
    std::string expected;
  } cases[] = {
      {ChildStream::pipe, ChildStream::null, "out"},
      {ChildStream::null, ChildStream::pipe, "err"},
      {ChildStream::pipe, ChildStream::pipe, "outerr"},
  };
  for (const auto& c : cases) {
    auto run = run_child(ChildOptions{{"/bin/sh", "-c", "printf out; printf err >&2"}, {}, c.out, c.err}, 5s);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->output, c.expected);
  }
}

TEST(ChildProcess, no_descriptor_of_ours_reaches_the_child) {
  int opened = ::open("/dev/null", O_RDONLY);
  // F_DUPFD gives the lowest free number from 50 up, well away from descriptors the child opens
  // itself.
  int leaky = ::fcntl(opened, F_DUPFD, 50);  // deliberately without close-on-exec
  ::close(opened);
  ASSERT_GE(leaky, 50);
  auto run = run_child(sh("ls /proc/$$/fd"), 5s);
  ::close(leaky);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->output.starts_with("0\n1\n2\n")) << run->output;
  // The newlines make this match a whole line, so 50 is not found inside 150.
  EXPECT_EQ(("\n" + run->output).find("\n" + std::to_string(leaky) + "\n"), std::string::npos) << run->output;
}

TEST(ChildProcess, exit_codes_and_signals_are_reported) {
  auto code = run_child(sh("exit 7"), 5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->exit.code, 7);
  auto signalled = run_child(sh("kill -9 $$"), 5s);
  ASSERT_TRUE(signalled.has_value());
  EXPECT_EQ(signalled->exit.signal, SIGKILL);
}

TEST(ChildProcess, a_missing_program_fails_to_spawn_with_its_reason) {
  auto child = ChildProcess::spawn(ChildOptions{{"/nonexistent/program"}});
  // A failed exec must come back from spawn itself, not as the exit status of a child.
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "spawn /nonexistent/program: No such file or directory");
  auto unnamed = ChildProcess::spawn(ChildOptions{{"velmora-no-such-tool-on-path"}});
  EXPECT_FALSE(unnamed.has_value());
}

TEST(ChildProcess, dropping_a_running_handle_kills_and_reaps_it) {
  int pid = 0;
  {
    auto child = ChildProcess::spawn(ChildOptions{{"/bin/sleep", "30"}});
    ASSERT_TRUE(child.has_value());
    pid = child->pid();
    EXPECT_FALSE(child->try_wait().has_value());
    ChildProcess moved = std::move(*child);  // the moved-from handle owns nothing
  }
  EXPECT_TRUE(process_gone(pid)) << "killed and reaped, not left as a zombie";
}

TEST(ChildProcess, terminate_escalates_to_sigkill_after_the_grace_period) {
  // An ignored signal stays ignored across exec, so the sleep itself disregards SIGTERM and only
  // SIGKILL ends it.
  auto stubborn = ChildProcess::spawn(ChildOptions{{"/bin/sh", "-c", "trap '' TERM; exec sleep 30"}});
  ASSERT_TRUE(stubborn.has_value());
  std::this_thread::sleep_for(100ms);  // let the trap be set
  auto start = std::chrono::steady_clock::now();
  auto exit = stubborn->terminate(200ms);
  EXPECT_EQ(exit.signal, SIGKILL);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  // pid() must keep its value after terminate. With the -1 that detach leaves, kill would address
  // every process it may signal.
  EXPECT_TRUE(process_gone(stubborn->pid()));

  auto polite = ChildProcess::spawn(ChildOptions{{"/bin/sleep", "30"}});
  ASSERT_TRUE(polite.has_value());
  EXPECT_EQ(polite->terminate(5s).signal, SIGTERM);
}

TEST(ChildProcess, run_child_kills_a_child_past_its_limit) {
  // exec puts the sleep in the shell's place, so killing the child's pid leaves no grandchild
  // holding the pipe open.
  auto run = run_child(sh("echo started; exec sleep 30"), 300ms);
  ASSERT_FALSE(run.has_value());
  EXPECT_EQ(run.error(), "/bin/sh did not finish within 300 ms");
}

TEST(ChildProcess, a_detached_child_runs_to_its_end_and_is_reaped) {
  velmora::util_io::testing::TempDir dir;
  const std::string marker = (dir / "done").string();
  int pid = 0;
  {
    auto child = ChildProcess::spawn(ChildOptions{{"/bin/sh", "-c", "sleep 0.3; echo done > \"$1\"", "sh", marker}});
    ASSERT_TRUE(child.has_value()) << child.error();
    pid = child->pid();
    child->detach();
    EXPECT_EQ(child->pid(), -1);
    EXPECT_FALSE(child->try_wait().has_value());
  }  // dropping the empty handle leaves the child running
  EXPECT_FALSE(process_gone(pid));
  // The reaping happens without a call from this test, so it polls for up to 5 seconds.
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(process_gone(pid)) << "reaped once it ended, not left as a zombie";
  // Zero-filled, and the read leaves one byte free, so the text stays terminated.
  char text[8] = {0};
  int fd = ::open(marker.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0) << "the child was not killed before its end";
  EXPECT_EQ(::read(fd, text, sizeof text - 1), 5);
  ::close(fd);
  EXPECT_STREQ(text, "done\n");
}

TEST(ChildProcess, a_child_leads_a_session_of_its_own_only_when_asked) {
  for (bool own : {false, true}) {
    ChildOptions opts = sh("cut -d' ' -f6 /proc/$$/stat");  // the session id
    opts.new_session = own;
    auto child = ChildProcess::spawn(opts);
    ASSERT_TRUE(child.has_value()) << child.error();
    const int pid = child->pid();
    const std::string out = child->read_output();
    EXPECT_TRUE(child->wait().success());
    const int sid = std::stoi(out);
    // A session leader's session id is its own pid; otherwise the child stays in this process's
    // session.
    EXPECT_EQ(sid, own ? pid : static_cast<int>(::getsid(0))) << "new_session=" << own;
  }
}
