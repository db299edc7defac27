/*
 * Runs check_stale_lock on real lock files and compares its answer, the file's fate and what it
 * logs. A lock is reclaimed when its PID can be read and belongs to no running process; one that
 * is live or cannot be understood stays. PIDs come from the test process itself, for a live owner,
 * and from a child that has already ended, for a dead one. Each log capture opens after the lock
 * is written, so it holds the check's own lines.
 */
#include "velmora/cloud-sync/stale_lock.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::cloud_sync {
namespace {

namespace fs = std::filesystem;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// The PID of a process that has just ended (and been reaped).
pid_t ended_pid() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and the stdio buffers inherited from the test process, which
  // would otherwise run or be flushed a second time in the child.
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child stays a zombie that keeps its PID, and a probe by
  // signal 0 would still find it.
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

struct LockCase {
  std::string name;
  std::string text;
  // What check_stale_lock returns: true once no lock stands in the way, false when the file is
  // left in place.
  bool answer;
  bool removed;
  LogLevel level;
  std::string fragment;  // of the one log line
};

TEST(CheckStaleLock, LockForms) {
  const std::string dead = std::to_string(ended_pid());
  const std::string alive = std::to_string(::getpid());
  const std::string reclaimed = "reclaimed the bisync lock";
  const std::string live = "belongs to live process";
  const std::string no_pid = "records no usable PID";
  const std::string not_json = "is not readable as JSON";
  // The PID is spliced between raw strings: with 4321 the first text reads {"Session": "s", "PID":
  // "4321"}. A sign is accepted inside the quoted PID but not in a bare one, so "-7" is reclaimed
  // while a bare -3 counts as unreadable. 2147483648 is one more than a signed 32-bit integer
  // holds, hence no usable PID. A numeric or repeated PID key is classed as unreadable, whereas
  // null, missing and empty ones are classed as unusable.
  const std::vector<LockCase> cases = {
      {"dead owner", R"({"Session": "s", "PID": ")" + dead + R"("})", true, true, LogLevel::warn,
       reclaimed},
      {"pid zero", R"({"PID": "0"})", true, true, LogLevel::warn, reclaimed},
      {"negative pid", R"({"PID": "-7"})", true, true, LogLevel::warn, reclaimed},
      {"plus sign", R"({"PID": "+)" + dead + R"("})", true, true, LogLevel::warn, reclaimed},
      {"bare pid of older rclone", dead + "\n", true, true, LogLevel::warn, reclaimed},
      {"live owner", R"({"PID": ")" + alive + R"("})", false, false, LogLevel::info, live},
      {"bare live pid", alive, false, false, LogLevel::info, live},
      {"pid with letters", R"({"PID": "12x"})", false, false, LogLevel::warn, no_pid},
      {"pid null", R"({"PID": null})", false, false, LogLevel::warn, no_pid},
      {"pid missing", R"({"Session": "s"})", false, false, LogLevel::warn, no_pid},
      {"pid empty", R"({"PID": ""})", false, false, LogLevel::warn, no_pid},
      {"sign alone", R"({"PID": "-"})", false, false, LogLevel::warn, no_pid},
      {"beyond 32 bits", R"({"PID": "2147483648"})", false, false, LogLevel::warn, no_pid},
      {"bare pid beyond 32 bits", "99999999999", false, false, LogLevel::warn, no_pid},
      {"not json", "locked by someone", false, false, LogLevel::warn, not_json},
      {"pid as number", R"({"PID": 4})", false, false, LogLevel::warn, not_json},
      {"pid twice", R"({"PID": "0", "PID": "0"})", false, false, LogLevel::warn, not_json},
      {"bare negative pid", "-3", false, false, LogLevel::warn, not_json},
  };
  for (const LockCase& c : cases) {
    // A new folder for each case keeps a lock left in place by one from reaching the next.
    TempDir dir;
    const fs::path lock = dir / "path1..path2.lck";
    write_file(lock, c.text);
    LogCapture logs;
    EXPECT_EQ(check_stale_lock(lock), c.answer) << c.name;
    EXPECT_EQ(!fs::exists(lock), c.removed) << c.name;
    // Exactly one record is required before it is indexed; a failure here ends the whole test, so
    // later cases do not run.
    ASSERT_EQ(logs.records().size(), 1u) << c.name;
    const auto record = logs.records()[0];
    EXPECT_EQ(record.level, c.level) << c.name;
    EXPECT_EQ(record.target, "cloud_sync::stale_lock") << c.name;
    EXPECT_NE(record.message.find(c.fragment), std::string::npos) << c.name << ": " << record.message;
  }
}

TEST(CheckStaleLock, MessagesNameThePathAndPid) {
  TempDir dir;
  const fs::path lock = dir / "a.lck";
  const std::string shown = lock.string();
  // "[]" is valid JSON but not an object, and gets the same message as text that does not parse.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"PID": "12x"})", "cloud-sync: bisync lock " + shown +
                                " records no usable PID — leaving it alone"},
      {"[]", "cloud-sync: bisync lock " + shown +
                 " is not readable as JSON — leaving it alone rather than guessing whether its "
                 "run is alive"},
      {R"({"PID": "0"})", "cloud-sync: reclaimed the bisync lock at " + shown +
                              ", left by process 0 which is no longer running. The previous sync "
                              "was interrupted."},
      {std::to_string(::getpid()),
       "cloud-sync: bisync lock " + shown + " belongs to live process " +
           std::to_string(::getpid()) +
           " — a sync really is in progress, so this run stands down"},
  };
  for (const auto& [text, message] : cases) {
    // The same path is written anew each round, which also brings the file back after the PID 0
    // case has removed it.
    write_file(lock, text);
    LogCapture logs;
    check_stale_lock(lock);
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].message, message);
  }
}

TEST(CheckStaleLock, OtherExtensionRefusedAndGoneLockAnswersTrueSilently) {
  TempDir dir;
  // PID 0 would be reclaimed from a .lck file, so the refusal can only come from the extension.
  write_file(dir / "run.lock", R"({"PID": "0"})");
  {
    LogCapture logs;
    EXPECT_FALSE(check_stale_lock(dir / "run.lock"));
    EXPECT_TRUE(fs::exists(dir / "run.lock"));
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records()[0].message,
              "cloud-sync: refusing to reclaim " + (dir / "run.lock").string() +
                  " — not a .lck file");
  }
  LogCapture logs;
  EXPECT_TRUE(check_stale_lock(dir / "gone.lck"));
  EXPECT_TRUE(logs.records().empty());
  // A lock that cannot be read but is still there is left alone, without a word.
  fs::create_directory(dir / "folder.lck");
  // A folder exists but cannot be read as a lock file, so the answer is false, unlike the true for
  // a path where nothing exists.
  EXPECT_FALSE(check_stale_lock(dir / "folder.lck"));
  EXPECT_TRUE(logs.records().empty());
}

}  // namespace
}  // namespace velmora::cloud_sync
