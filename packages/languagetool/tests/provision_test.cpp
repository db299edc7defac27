// Installing from a loopback server: the stand-in server's zip, a stub JRE, and the failures.
#include "velmora/languagetool/provision.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "lt_fixture.hpp"
#include "tar_builder.hpp"
#include "velmora/language-pack/download.hpp"

using namespace velmora::languagetool;
using namespace std::chrono_literals;
using velmora::language_pack::sha256_hex;
using velmora::languagetool::testing::stand_in_zip;
using velmora::language_pack::testing::make_tar_gz;
using velmora::language_pack::testing::LoopbackServer;
using velmora::language_pack::testing::Route;
using velmora::rclone::testing::zip_of;
using velmora::util_io::testing::read_file;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;
namespace fs = std::filesystem;

namespace {

// PATH and JAVA_HOME for one test, restored after it.
class ScopedEnv {
 public:
  // Sets the variable, or removes it when `value` is empty of a value. The old text is copied
  // before the change, because the pointer from `getenv` may no longer hold it after `setenv`.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    // A variable that was not set before is removed again, not left as an empty string, which
    // programs can tell apart.
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Just the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  std::optional<std::string> old_;
};

// One installation from start to end: a temporary folder, a server offering the zip, the state
// under test and the statuses reported on the way. Members are destroyed in reverse order, so the
// state goes before the server and the folder it refers to.
struct Road {
  TempDir dir;
  LoopbackServer server;
  std::vector<LtStatus> events;
  LanguageToolState state;
  // With no `digest` the zip's real SHA-256 is configured. An empty string is passed on as it is
  // and stands for a configuration without a digest, so the two must not be mixed up.
  explicit Road(const std::string& zip, std::optional<std::string> digest = std::nullopt, Route route = {}) {
    // The zip replaces the body alone; a status set by the caller, such as 404, stays.
    route.body = zip;
    server.route("/LanguageTool-6.6.zip", route);
    state = make_languagetool_state(LtConfig{dir / "languagetool", "6.6", server.url("/LanguageTool-6.6.zip"),
                                             digest.value_or(sha256_hex(zip)), std::nullopt, std::nullopt});
  }
  std::expected<void, LtError> run() {
    // The callback stores through `this`, so the statuses land in `events` in the order they are
    // reported.
    return provision(state, [this](const LtStatus& s) { events.push_back(s); }, ProvisionLimits{2s, 10s});
  }
  Path install_dir() const { return lt_config(state).install_dir; }
};

}  // namespace

TEST(LtProvision, installs_the_stand_in_server_with_the_machines_java) {
  // With JAVA_HOME unset, the search falls to the `java` on PATH, which is why the plain name
  // "java" is expected below.
  ScopedEnv home("JAVA_HOME", std::nullopt);
  Road road(stand_in_zip());
  ASSERT_TRUE(road.run().has_value());
  const Path dir = road.install_dir();
  EXPECT_EQ(read_file(server_jar_path(dir, "6.6")), read_file(STAND_IN_JAR));
  // The zip is built a second time for its digest, so `zip_of` has to give the same bytes for the
  // same entries.
  EXPECT_EQ(read_file(dir / "version.json"), write_version_json({"6.6", sha256_hex(stand_in_zip()), "java", true}));
  EXPECT_TRUE(is_lt_installed(lt_config(road.state)));
  EXPECT_FALSE(fs::exists(dir / ".lock"));
  EXPECT_FALSE(fs::exists(dir / "LanguageTool.zip"));
  EXPECT_FALSE(fs::exists(dir / "LanguageTool.zip.part"));
  // How many download reports arrive depends on how the data comes in, so the test fixes a lower
  // bound and the first and last kinds.
  ASSERT_GE(road.events.size(), 2u);
  EXPECT_EQ(road.events.front().kind, LtStatus::Kind::downloading);
  EXPECT_EQ(road.events.back().kind, LtStatus::Kind::installing);
  // The final `stopped` is set in the state but not sent to the callback, whose last report is
  // `installing`.
  EXPECT_EQ(lt_status(road.state).kind, LtStatus::Kind::stopped);
  EXPECT_EQ(lt_runtime(road.state).java_path, "java");
  EXPECT_TRUE(lt_runtime(road.state).using_system_java);

  road.events.clear();
  ASSERT_TRUE(road.run().has_value());
  EXPECT_TRUE(road.events.empty()) << "an installation already complete downloads nothing";
  // The count covers both runs: the one request is from the first.
  EXPECT_EQ(road.server.recorded().size(), 1u);
}

TEST(LtProvision, refusals_and_failures) {
  ScopedEnv home("JAVA_HOME", std::nullopt);
  const std::string good = stand_in_zip();
  struct Case {
    const char* name;
    std::string zip;
    std::optional<std::string> digest;
    Route route;
    // Compared as a prefix, so the tail of a message may differ.
    std::string message_start;
    bool part_left;
  } cases[] = {
      {"404", "gone", std::nullopt, Route{404}, "HTTP error: The requested URL returned error: 404", false},
      {"wrong digest", good, std::string(64, 'f'), Route{},
       "checksum mismatch: expected " + std::string(64, 'f') + ", got " + sha256_hex(good), false},
      {"no digest configured", good, std::string(), Route{}, "provisioning failed: no SHA-256 digest is configured", false},
      {"zip slip", zip_of({{"LanguageTool-6.6/../../escaped.txt", "x"}}), std::nullopt, Route{},
       "zip error: entry 'LanguageTool-6.6/../../escaped.txt' leads outside", false},
      {"absolute entry", zip_of({{"/tmp/velmora-absolute-entry", "x"}}), std::nullopt, Route{}, "zip error: entry '/tmp/", false},
  };
  for (const auto& c : cases) {
    // A fresh folder and server per case keep leftovers of one failure from influencing the next.
    Road road(c.zip, c.digest, c.route);
    auto result = road.run();
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().text().starts_with(c.message_start)) << c.name << ": " << result.error().text();
    EXPECT_EQ(fs::exists(road.install_dir() / "LanguageTool.zip.part"), c.part_left) << c.name;
    EXPECT_FALSE(fs::exists(road.install_dir() / "version.json")) << c.name;
    // The lock must go on failure too, or it would remain in the folder for the next attempt.
    EXPECT_FALSE(fs::exists(road.install_dir() / ".lock")) << c.name;
    // In the zip slip entry the first `..` cancels `LanguageTool-6.6` and the second leaves the
    // folder being unpacked into. From the install folder that would end up here, in its parent.
    EXPECT_FALSE(fs::exists(road.dir / "escaped.txt")) << c.name;
    // The state carries the same text as the returned error, so whoever reads the status sees the
    // reason as well.
    EXPECT_EQ(lt_status(road.state), LtStatus::failed(result.error().text())) << c.name;
  }
  EXPECT_FALSE(fs::exists("/tmp/velmora-absolute-entry"));
}

TEST(LtProvision, unpacked_modes_keep_only_permission_bits) {
  TempDir dir;
  // A Unix-made entry asking for setuid and setgid besides 0755.
  std::string zip = zip_of({{"LanguageTool-6.6/run.sh", "#!/bin/sh\n"}}, 06755);
  write_file(dir / "a.zip", zip);
  ASSERT_TRUE(extract_zip(dir / "a.zip", dir / "dist").has_value());
  struct stat st{};
  ASSERT_EQ(::stat((dir / "dist/LanguageTool-6.6/run.sh").c_str(), &st), 0);
  // The mask 07777 includes the setuid, setgid and sticky bits. A mask of 0777 would show 0755 for
  // 06755 too and hide bits that were kept.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(LtProvision, an_old_java_on_the_path_leads_to_the_checked_runtime_download) {
  TempDir bin;
  write_file(bin / "java", "#!/bin/sh\necho 'java version \"1.8.0_292\"' >&2\n");
  fs::permissions(bin / "java", fs::perms::owner_all);
  ScopedEnv home("JAVA_HOME", std::nullopt);
  // The stub's folder comes first, so its Java 8 answer hides the machine's own `java` and, being
  // below 17, sends the installation on to the runtime download.
  ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");

  // The archive has one top folder, which does not appear in the installed path `jre/bin/java`.
  // Mode 0755 makes the unpacked stub runnable, and its version line says 17.
  const std::string jre =
      make_tar_gz({{"jdk-17.0.13+11-jre/bin/java", "#!/bin/sh\necho 'openjdk version \"17.0.13\"' >&2\n", AE_IFREG, "", 0755},
                   {"jdk-17.0.13+11-jre/release", "JAVA_VERSION=\"17.0.13\""}});
  // The first pass leaves the runtime's digest out and must be refused; the second configures it
  // and must install.
  for (bool pinned : {false, true}) {
    Road road(stand_in_zip());
    road.server.route("/jre.tar.gz", Route{200, jre});
    {
      // The braces end the lock before `run()`, which needs the configuration itself.
      auto config = road.state.config->lock_ignoring_poison();
      config->jre_url = road.server.url("/jre.tar.gz");
      if (pinned) config->jre_sha256 = sha256_hex(jre);
    }
    auto result = road.run();
    if (!pinned) {
      ASSERT_FALSE(result.has_value());
      EXPECT_TRUE(result.error().text().starts_with("provisioning failed: no SHA-256 digest is configured for the Java runtime"));
      EXPECT_FALSE(fs::exists(road.install_dir() / "jre.part")) << "nothing fetched without a digest";
      continue;
    }
    ASSERT_TRUE(result.has_value()) << result.error().text();
    const Path java = road.install_dir() / "jre/bin/java";
    EXPECT_TRUE(fs::exists(java));
    EXPECT_FALSE(fs::exists(road.install_dir() / "jre.part"));
    EXPECT_EQ(lt_runtime(road.state).java_path, java.string());
    EXPECT_FALSE(lt_runtime(road.state).using_system_java);
    // The file must name the same Java as the state in memory, since the file is what remains for
    // a later run.
    auto v = read_version_file(road.install_dir());
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->java_path, java.string());
    EXPECT_FALSE(v->using_system_java);
  }
}

TEST(LtProvision, an_unconfigured_install_folder_is_refused_without_touching_the_working_folder) {
  // A version, an address and a well-formed digest are all given, so the folder is the one thing
  // left to refuse. The path is relative, so creating it would leave a folder in the working
  // directory.
  auto state = make_languagetool_state(LtConfig{Path("__unconfigured__") / "languagetool", "6.6", "http://127.0.0.1:9/lt.zip",
                                                std::string(64, 'a')});
  auto result = provision(state, {});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "provisioning failed: the install folder is not configured");
  EXPECT_FALSE(fs::exists("__unconfigured__"));
}
