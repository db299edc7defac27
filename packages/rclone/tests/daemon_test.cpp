// The daemon's lifecycle against Debian's real `rclone rcd` on loopback, with a `local` remote.
#include "velmora/rclone/lifecycle.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "velmora/language-pack/http_call.hpp"
#include "velmora/rclone/rc_client.hpp"
#include "velmora/util-io/process_table.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

using namespace velmora::rclone;
using namespace std::chrono_literals;
using velmora::util_io::ChildOptions;
using velmora::util_io::ChildProcess;
using velmora::util_io::testing::read_file;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;
namespace fs = std::filesystem;
namespace json = velmora::util_io::json;

namespace {

// An install folder whose bin/rclone is Debian's (through a link) or a given script.
struct Installed {
  TempDir dir;
  RcloneState state;
  explicit Installed(std::optional<std::string> script = std::nullopt, std::chrono::seconds timeout = 15s) {
    RcloneConfig config{dir / "rclone", "v1.60.1", "http://127.0.0.1:9/r.zip", "", timeout};
    fs::create_directories(config.install_dir / "bin");
    if (script) {
      write_file(executable_path(config), *script);
      fs::permissions(executable_path(config), fs::perms::owner_all);
    } else {
      fs::create_symlink(RCLONE_PATH, executable_path(config));
    }
    write_file(version_json_path(config), write_version_json({"v1.60.1", ""}));
    state = make_rclone_state(config);
  }
  RcloneConfig config() const { return rclone_config(state); }
  int daemon_pid() {
    std::lock_guard slot(state.daemon->mutex);
    return state.daemon->daemon ? state.daemon->daemon->child->child->pid() : -1;
  }
};

bool gone(int pid) { return ::kill(pid, 0) != 0; }

mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

ChildProcess stray(const fs::path& config_file) {
  return ChildProcess::spawn(ChildOptions{{RCLONE_PATH, "rcd", "--rc-addr", "127.0.0.1:0", "--rc-no-auth", "--config",
                                           config_file.string()}})
      .value();
}

}  // namespace

TEST(RcloneDaemon, start_probe_work_and_stop_against_the_real_rcd) {
  Installed in;
  auto c = in.config();
  ASSERT_TRUE(start(in.state).has_value());
  EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::ready);
  const int pid = in.daemon_pid();
  EXPECT_EQ(read_file(pid_file_path(c)), std::to_string(pid));
  EXPECT_EQ(mode_of(config_file_path(c)), 0600u);
  EXPECT_EQ(mode_of(c.install_dir), 0700u);

  auto client = rclone_client(in.state).value();
  // The credentials are the daemon's environment, never its command line.
  std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  EXPECT_EQ(cmdline.find(client.credentials.password), std::string::npos);
  EXPECT_EQ(cmdline.find("--rc-no-auth"), std::string::npos);

  // Without the credentials (or with wrong ones) the daemon refuses, config/dump included.
  for (auto [user, password] : {std::pair<std::string, std::string>{"", ""}, {client.credentials.user, "wrong"}}) {
    auto refused = velmora::language_pack::http_call(
        {"POST", "http://127.0.0.1:" + std::to_string(client.port) + "/config/dump", "{}", "application/json", user, password});
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 401);
  }

  auto local = json::Value::object({json::Member{"nonInteractive", {}, json::Value::boolean(true)}});
  auto created = config_create(client, "loc", "local", local);
  ASSERT_TRUE(created.has_value()) << created.error().text();
  EXPECT_EQ(created->state, "");
  EXPECT_EQ(mode_of(config_file_path(c)), 0600u) << "rclone's own rewrite keeps the tokens private";

  const fs::path work = in.dir / "work";
  write_file(work / "src/chapter.md", "# One\n");
  ASSERT_TRUE(make_dir(client, "loc:" + (work / "dst").string()).has_value());
  ASSERT_TRUE(copy_file(client, "loc:" + (work / "src").string(), "chapter.md", "loc:" + (work / "dst").string(), "copy.md").has_value());
  EXPECT_EQ(read_file(work / "dst/copy.md"), "# One\n");
  auto listed = list_remote(client, "loc:" + (work / "dst").string());
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(*listed, (std::vector<RcItem>{{"copy.md", false}}));
  EXPECT_EQ(remote_exists(in.state, "loc:" + work.string(), "dst"), true);
  EXPECT_EQ(remote_exists(in.state, "loc:" + work.string(), "nothing"), false);

  auto job = sync_copy(client, {"- *.part"}, (work / "src").string(), (work / "copy").string());
  ASSERT_TRUE(job.has_value()) << job.error().text();
  auto done = wait_for_job(client, *job, 100ms, 20s);
  ASSERT_TRUE(done.has_value()) << done.error().text();
  EXPECT_TRUE(done->success) << done->error;
  EXPECT_EQ(read_file(work / "copy/chapter.md"), "# One\n");
  EXPECT_TRUE(job_stats(client, *job).has_value());

  auto missing = list_remote(client, "loc:" + (work / "absent").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().text().starts_with("rclone rc error: rc/operations/list HTTP error: {")) << missing.error().text();

  auto started = std::chrono::steady_clock::now();
  stop(in.state);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(fs::exists(pid_file_path(c)));
  EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::stopped);
  EXPECT_FALSE(rclone_client(in.state).has_value());
  stop(in.state);  // nothing running: still stopped, no request
  EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::stopped);
}

TEST(RcloneDaemon, start_before_provisioning_spawns_nothing) {
  TempDir dir;
  auto state = make_rclone_state(RcloneConfig{dir / "rclone", "v1.60.1", "", ""});
  set_rclone_status(state, RcloneStatus::of(RcloneStatus::Kind::not_installed));
  auto started = start(state);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text(), "provision error: call provision() before start()");
  EXPECT_EQ(rclone_status(state).kind, RcloneStatus::Kind::not_installed);
  EXPECT_FALSE(fs::exists(dir / "rclone/rclone.pid"));
}

TEST(RcloneDaemon, reaping_ends_only_this_installations_daemons) {
  Installed in;
  auto c = in.config();
  fs::create_directories(c.install_dir);
  TempDir elsewhere;
  write_file(elsewhere / "rclone.conf", "");
  auto ours = stray(config_file_path(c));
  auto theirs = stray(elsewhere / "rclone.conf");
  // A pid file naming a process that runs another program: left alone, the file replaced.
  auto unrelated = ChildProcess::spawn(ChildOptions{{"/bin/sleep", "30"}}).value();
  write_file(pid_file_path(c), std::to_string(unrelated.pid()));
  std::this_thread::sleep_for(300ms);

  ASSERT_TRUE(start(in.state).has_value());
  EXPECT_TRUE(ours.wait_for(5s).has_value()) << "the stray daemon of this configuration was ended";
  EXPECT_FALSE(theirs.try_wait().has_value()) << "another configuration's daemon is untouched";
  EXPECT_FALSE(unrelated.try_wait().has_value());
  EXPECT_EQ(read_file(pid_file_path(c)), std::to_string(in.daemon_pid()));

  // Starting again ends the running daemon and leaves only the new one.
  const int first = in.daemon_pid();
  ASSERT_TRUE(start(in.state).has_value());
  EXPECT_NE(in.daemon_pid(), first);
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!gone(first) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(gone(first));
  stop(in.state);
}

TEST(RcloneDaemon, a_daemon_that_never_answers_times_out_and_is_stopped) {
  Installed in(std::string("#!/bin/sh\nexec sleep 30\n"), 1s);
  auto c = in.config();
  auto started = start(in.state, StartTimings{100ms, 200ms});
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().text(), "rclone rcd startup timed out after 1s");
  auto status = rclone_status(in.state);
  EXPECT_EQ(status.kind, RcloneStatus::Kind::error);
  EXPECT_EQ(status.message, "rclone rcd startup timed out after 1s");
  EXPECT_FALSE(fs::exists(pid_file_path(c)));
  EXPECT_FALSE(rclone_client(in.state).has_value());
}

TEST(RcloneDaemon, a_refused_configuration_answer_never_reaches_the_error_text) {
  Installed in;
  ASSERT_TRUE(start(in.state).has_value());
  auto client = rclone_client(in.state).value();
  // A further step of the exchange carries the writer's answer, here a password; rclone refuses
  // the remote's name and echoes the whole request in its error reply.
  auto opt = json::Value::object({{"continue", {}, json::Value::boolean(true)},
                                  {"nonInteractive", {}, json::Value::boolean(true)},
                                  {"result", {}, json::Value::string("hunter2-answer")},
                                  {"state", {}, json::Value::string("*pass")}});
  auto refused = config_create(client, "-bad:name", "webdav", opt);
  stop(in.state);
  ASSERT_FALSE(refused.has_value());
  const std::string text = refused.error().text();
  EXPECT_TRUE(text.starts_with("rclone rc error: rc/config/create HTTP error: {")) << text;
  EXPECT_NE(text.find("config name contains invalid characters"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2-answer"), std::string::npos) << text;
}

// A daemon that dies, before answering or once ready, is noticed: the start fails at once (not
// after the whole readiness wait) and a ready engine stops saying so, with the reason.
TEST(RcloneDaemon, a_daemon_that_dies_is_noticed_and_the_status_says_so) {
  {
    Installed in;
    // Debian's rclone refuses to run when its log file cannot be opened.
    ::setenv("RCLONE_LOG_FILE", (in.dir / "absent/rclone.log").c_str(), 1);
    auto began = std::chrono::steady_clock::now();
    auto started = start(in.state, StartTimings{100ms, 500ms});
    ::unsetenv("RCLONE_LOG_FILE");
    ASSERT_FALSE(started.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    EXPECT_EQ(started.error().text(), "I/O error: rclone rcd exited with code 1");
    EXPECT_EQ(rclone_status(in.state).message, started.error().text());
    EXPECT_FALSE(rclone_client(in.state).has_value());
    EXPECT_FALSE(fs::exists(pid_file_path(in.config())));
  }
  {
    Installed in;
    ASSERT_TRUE(start(in.state).has_value());
    const int pid = in.daemon_pid();
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (is_rclone_ready(in.state) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(is_rclone_ready(in.state));
    EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::error);
    EXPECT_EQ(rclone_status(in.state).message, "I/O error: rclone rcd ended by signal 9");
    auto client = rclone_client(in.state);
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error().text(), "provision error: rclone daemon not started; call start() first");
    EXPECT_FALSE(fs::exists(pid_file_path(in.config())));
    // A new start brings it back.
    ASSERT_TRUE(start(in.state).has_value());
    EXPECT_TRUE(is_rclone_ready(in.state));
    stop(in.state);
  }
}

// The port is chosen before the daemon binds it; one taken meanwhile makes rclone exit at once,
// and the start tries a fresh port instead of failing.
TEST(RcloneDaemon, a_port_taken_before_the_daemon_binds_it_is_replaced) {
  TempDir marks;
  const std::string taken = (marks / "taken").string();
  // The first run meets its port in use, as rclone does when another process bound it first.
  Installed in("#!/bin/sh\nif [ ! -e '" + taken + "' ]; then : > '" + taken +
               "'; echo 'bind: address already in use' >&2; exit 1; fi\nexec " RCLONE_PATH " \"$@\"\n");
  auto started = start(in.state, StartTimings{100ms, 500ms});
  ASSERT_TRUE(started.has_value()) << started.error().text();
  EXPECT_TRUE(fs::exists(taken));
  EXPECT_TRUE(is_rclone_ready(in.state));
  stop(in.state);
}

// The application is this test run again in a process of its own: it starts the daemon, says so
// and waits to be killed.
TEST(RcloneDaemon, a_crashed_application_leaves_no_daemon_running) {
  if (const char* dir = std::getenv("VELMORA_TEST_APP_DIR")) {
    auto state = make_rclone_state(RcloneConfig{fs::path(dir) / "rclone", "v1.60.1", "", ""});
    ASSERT_TRUE(start(state).has_value());
    write_file(fs::path(dir) / "started", "");
    std::this_thread::sleep_for(60s);
    return;
  }
  Installed in;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  ChildOptions options{{self, "--gtest_filter=RcloneDaemon.a_crashed_application_leaves_no_daemon_running"},
                       {{"VELMORA_TEST_APP_DIR", in.dir.path().string()}}};
  auto app = ChildProcess::spawn(options).value();
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(in.dir / "started") && !app.try_wait() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(fs::exists(in.dir / "started"));
  const int daemon = velmora::util_io::parse_pid(read_file(pid_file_path(in.config()))).value();
  ASSERT_TRUE(velmora::util_io::process_executable(daemon).has_value());

  app.kill();  // a crash: no exit task runs
  deadline = std::chrono::steady_clock::now() + 5s;
  while (velmora::util_io::process_executable(daemon) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  const bool left_running = velmora::util_io::process_executable(daemon).has_value();
  if (left_running) ::kill(daemon, SIGKILL);
  EXPECT_FALSE(left_running) << "the daemon outlived the application";
}

// A stop that comes while a start waits for its daemon ends that start with the stop's outcome:
// the start gives up at once instead of probing to its limit and reporting a timeout over the
// stop's "stopped".
TEST(RcloneDaemon, a_stop_during_a_start_ends_the_start_with_the_stops_outcome) {
  Installed in(std::string("#!/bin/sh\nexec sleep 30\n"), 20s);
  std::optional<std::expected<void, RcloneError>> outcome;
  std::thread starting([&] { outcome = start(in.state, StartTimings{100ms, 200ms}); });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (in.daemon_pid() < 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  const int pid = in.daemon_pid();
  ASSERT_GT(pid, 0);
  const auto stopped_at = std::chrono::steady_clock::now();
  stop(in.state);
  starting.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 5s) << "not the start's 20 s";
  ASSERT_TRUE(outcome.has_value());
  ASSERT_FALSE(outcome->has_value());
  EXPECT_EQ(outcome->error().text(), "provision error: stopped before rclone rcd answered");
  EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::stopped);
  EXPECT_TRUE(gone(pid));
  EXPECT_FALSE(rclone_client(in.state).has_value());
  EXPECT_FALSE(fs::exists(pid_file_path(in.config())));
  // The next start is not affected by the earlier stop.
  Installed real;
  ASSERT_TRUE(start(real.state).has_value());
  stop(real.state);
  ASSERT_TRUE(start(real.state).has_value());
  EXPECT_TRUE(is_rclone_ready(real.state));
  stop(real.state);
}
