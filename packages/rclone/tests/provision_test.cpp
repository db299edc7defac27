// Provisioning from a loopback server: a zip of Debian's rclone, then the failures.
#include "velmora/rclone/provision.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <thread>

#include "loopback_server.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/util-io/child_process.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "zip_builder.hpp"

using namespace velmora::rclone;
using namespace std::chrono_literals;
using velmora::language_pack::testing::LoopbackServer;
using velmora::language_pack::testing::Route;
using velmora::rclone::testing::zip_of;
using velmora::util_io::testing::read_file;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;
namespace fs = std::filesystem;

namespace {

const std::string& real_rclone_zip() {
  static const std::string zip = zip_of({{"rclone-v1.60.1-linux-amd64/", ""},
                                         {"rclone-v1.60.1-linux-amd64/README.txt", "read me"},
                                         {"rclone-v1.60.1-linux-amd64/rclone", read_file(RCLONE_PATH)}});
  return zip;
}

struct Install {
  TempDir dir;
  LoopbackServer server;
  std::vector<RcloneStatus> events;
  RcloneState state;

  explicit Install(const std::string& body, Route route = {}) {
    route.body = body;
    route.piece = 0;  // the real rclone is tens of megabytes
    server.route("/rclone.zip", route);
    state = make_rclone_state(RcloneConfig{dir / "rclone", "v1.60.1", server.url("/rclone.zip"),
                                           velmora::language_pack::sha256_hex(body)});
  }
  std::expected<void, RcloneError> run(ProvisionLimits limits = {}) {
    return provision(state, [this](const RcloneStatus& s) { events.push_back(s); }, limits);
  }
  RcloneConfig config() const { return rclone_config(state); }
};

}  // namespace

TEST(Provision, installs_debians_rclone_from_a_zip_with_an_event_per_chunk) {
  Install in(real_rclone_zip());
  ASSERT_TRUE(in.run().has_value());
  auto c = in.config();
  ASSERT_GT(in.events.size(), 2u);
  std::uint64_t last = 0;
  for (std::size_t i = 0; i + 1 < in.events.size(); ++i) {
    ASSERT_EQ(in.events[i].kind, RcloneStatus::Kind::downloading);
    EXPECT_GT(in.events[i].progress.downloaded, last);
    last = in.events[i].progress.downloaded;
    EXPECT_EQ(in.events[i].progress.total, real_rclone_zip().size());
  }
  EXPECT_EQ(last, real_rclone_zip().size());
  EXPECT_EQ(in.events.back().kind, RcloneStatus::Kind::installing);
  EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::stopped);

  EXPECT_EQ(read_file(executable_path(c)), read_file(RCLONE_PATH));
  struct stat st{};
  ASSERT_EQ(::stat(executable_path(c).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  EXPECT_EQ(st.st_mode & 07000, 0u);
  ASSERT_EQ(::stat(c.install_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder of rclone.conf is the owner's alone";
  EXPECT_EQ(read_file(version_json_path(c)),
            "{\n  \"rclone_version\": \"v1.60.1\",\n  \"sha256\": \"" + c.sha256 + "\"\n}");
  EXPECT_FALSE(fs::exists(part_path(c)));
  EXPECT_TRUE(check_rclone_install(c));

  // Already current: no download, only the status passes through "downloading" 0.
  in.events.clear();
  ASSERT_TRUE(in.run().has_value());
  EXPECT_TRUE(in.events.empty());
  EXPECT_EQ(in.server.recorded().size(), 1u);
}

TEST(Provision, without_a_length_total_stays_null) {
  Install in(zip_of({{"rclone", "#!/bin/sh\n"}}), Route{200, "", false});
  ASSERT_TRUE(in.run().has_value());
  ASSERT_FALSE(in.events.empty());
  for (const auto& e : in.events) {
    if (e.kind == RcloneStatus::Kind::downloading) {
      EXPECT_EQ(e.progress.total, std::nullopt);
    }
  }
}

TEST(Provision, failures_keep_or_remove_the_part_file_as_they_should) {
  const std::string good = zip_of({{"bin/rclone", "#!/bin/sh\n"}});
  struct Case {
    const char* name;
    std::string body;
    Route route;
    std::string digest;  // empty: the body's own
    std::string message_start;
    bool part_exists;
  } cases[] = {
      {"404", "gone", Route{404}, "", "HTTP error: The requested URL returned error: 404", false},
      {"corrupt", good, Route{}, std::string(64, 'a'),
       "checksum mismatch \u2014 expected " + std::string(64, 'a') + ", got " + velmora::language_pack::sha256_hex(good), false},
      {"no entry", zip_of({{"rclone-v1/README", "x"}, {"rclone/", ""}}), Route{}, "",
       "provision error: rclone binary 'rclone' not found in zip", true},
      {"not a zip", "plain text, not an archive", Route{}, "", "provision error: read zip: ", true},
      {"stalled", good, Route{200, "", true, std::string::npos, 10}, "", "HTTP error: no data received for 300 ms", true},
  };
  for (const auto& c : cases) {
    Install in(c.body, c.route);
    if (!c.digest.empty()) in.state.config->lock_ignoring_poison()->sha256 = c.digest;
    auto result = in.run(ProvisionLimits{300ms});
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().text().starts_with(c.message_start)) << c.name << ": " << result.error().text();
    EXPECT_EQ(fs::exists(part_path(in.config())), c.part_exists) << c.name;
    EXPECT_FALSE(fs::exists(version_json_path(in.config()))) << c.name;
    auto status = rclone_status(in.state);
    EXPECT_EQ(status.kind, RcloneStatus::Kind::error) << c.name;
    EXPECT_EQ(status.message, result.error().text()) << c.name;
  }
}

TEST(Provision, an_unconfigured_install_folder_is_refused_without_touching_the_working_folder) {
  auto state = make_rclone_state(RcloneConfig{"__unconfigured__", "v1.60.1", "http://127.0.0.1:9/r.zip", std::string(64, 'a')});
  auto result = provision(state, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "provision error: the install folder is not configured");
  EXPECT_FALSE(fs::exists("__unconfigured__"));
}

// An upgrade over a working install: the old executable stays whole until the new one is whole
// and executable, whether the new archive's entry turns out damaged or the old daemon (left by a
// crashed session) still runs the old executable.
TEST(Provision, an_upgrade_replaces_the_executable_whole_or_not_at_all) {
  const std::string fresh = "#!/bin/sh\necho new\n";
  std::string damaged = zip_of({{"rclone", fresh}});
  damaged[damaged.find("echo new")] = 'E';  // the entry's CRC no longer matches
  struct Case {
    const char* name;
    std::string body;
    bool old_running;
    bool succeeds;
  } cases[] = {
      {"damaged entry", damaged, false, false},
      {"old daemon running", zip_of({{"rclone", fresh}}), true, true},
  };
  for (const auto& c : cases) {
    Install in(c.body);
    auto config = in.config();
    fs::create_directories(config.install_dir / "bin");
    fs::copy_file(RCLONE_PATH, executable_path(config));
    write_file(version_json_path(config), write_version_json({"v1.59.0", std::string(64, 'b')}));
    std::optional<velmora::util_io::ChildProcess> old;
    if (c.old_running) {
      old = velmora::util_io::ChildProcess::spawn(
                {{executable_path(config).string(), "rcd", "--rc-addr", "127.0.0.1:0", "--rc-no-auth", "--config",
                  (in.dir / "other.conf").string()}})
                .value();
      std::this_thread::sleep_for(200ms);
    }
    auto result = in.run();
    ASSERT_EQ(result.has_value(), c.succeeds) << c.name << ": " << (result ? "" : result.error().text());
    const std::string now = read_file(executable_path(config));
    EXPECT_EQ(now == fresh, c.succeeds) << c.name;
    if (!c.succeeds) {
      EXPECT_TRUE(now == read_file(RCLONE_PATH)) << c.name << ": the old executable is whole";
    }
    struct stat st{};
    ASSERT_EQ(::stat(executable_path(config).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0111, 0111u) << c.name;
    EXPECT_EQ(check_rclone_install(config), c.succeeds) << c.name;
    for (const auto& entry : fs::directory_iterator(config.install_dir / "bin")) {
      EXPECT_EQ(entry.path().filename(), "rclone") << c.name << ": nothing left beside it";
    }
  }
}

// The entry named rclone must be the program itself: a link would install an empty file (or
// one that points elsewhere) and count as installed.
TEST(Provision, an_rclone_entry_that_is_not_a_regular_file_is_refused) {
  struct Case {
    const char* name;
    std::string zip;
  } cases[] = {
      {"link to a system program", zip_of({{"rclone-v1/README.txt", "x"}}, 0755, {{"rclone-v1/rclone", "/bin/sh"}})},
      {"link inside the archive", zip_of({{"rclone-v1/README.txt", "x"}}, 0755, {{"rclone-v1/rclone", "README.txt"}})},
      // The first entry so named decides: a regular file after it does not count.
      {"link before the program", zip_of({{"b/rclone", "#!/bin/sh\n"}}, 0755, {{"a/rclone", "../b/rclone"}})},
  };
  for (const auto& c : cases) {
    Install in(c.zip);
    auto result = in.run();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().text(), "provision error: zip entry 'rclone' is not a regular file") << c.name;
    auto config = in.config();
    EXPECT_FALSE(fs::exists(fs::symlink_status(executable_path(config)))) << c.name;
    EXPECT_FALSE(check_rclone_install(config)) << c.name;
    EXPECT_EQ(rclone_status(in.state).kind, RcloneStatus::Kind::error) << c.name;
  }
}
