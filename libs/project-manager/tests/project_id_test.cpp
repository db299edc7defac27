// The project id marker and the per-machine cache folder it names.
#include <gtest/gtest.h>

#include <cstdlib>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-manager/project_id.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;
using util_io::LogLevel;
using util_io::testing::LogCapture;

// Directory iteration comes in no fixed order, so the names are sorted before a test compares the
// whole folder with an expected list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The accepted cases pin both ends of the length range, 1 and 64 characters; 65 and the empty
// string are refused. Letters, digits, '-' and '_' pass, while a dot, space, slash, line break or
// any byte outside ASCII, as in the accented word, does not.
TEST(ProjectId, validity_rules) {
  EXPECT_TRUE(is_valid_project_id("x"));
  EXPECT_TRUE(is_valid_project_id("01HZY-ab_9"));
  EXPECT_TRUE(is_valid_project_id(std::string(64, 'a')));
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("a.b"),
                          std::string("a b"), std::string("a/b"), std::string("\xC3\xA9t\xC3\xA9"),
                          std::string("a\nb")}) {
    EXPECT_FALSE(is_valid_project_id(bad)) << bad;
  }
}

TEST(ProjectId, the_smallest_valid_marker_wins_and_the_others_are_deleted) {
  TempDir tmp;
  // The three ids are chosen for byte order: 'A' sorts before 'B' and both before the lower-case
  // 'a', so A9 wins. A comparison that ignored case would pick a1 instead.
  for (const char* id : {"B7", "A9", "a1"}) write_file(tmp / (std::string(".velmora-id-") + id), "");
  EXPECT_EQ(write_project_id_marker(tmp.path()), "A9");
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{".velmora-id-A9"});
  // With only the winner left, a second call must return the same id and not generate a new one.
  EXPECT_EQ(write_project_id_marker(tmp.path()), "A9");
}

TEST(ProjectId, two_machines_markers_converge_on_the_smaller_id) {
  TempDir machine_a;
  TempDir machine_b;
  auto id_a = write_project_id_marker(machine_a.path());
  auto id_b = write_project_id_marker(machine_b.path());
  // Both results are dereferenced below, so the test has to stop here if either folder got no
  // marker.
  ASSERT_TRUE(id_a && id_b);
  EXPECT_EQ(id_a->size(), 26u);
  EXPECT_NE(*id_a, *id_b);
  // Synchronisation brings machine B's marker into machine A's folder.
  write_file(machine_a / (".velmora-id-" + *id_b), "");
  // std::min on strings compares bytes, the same order by which the marker is chosen, so the
  // expected winner is known although both ids are generated.
  const std::string winner = std::min(*id_a, *id_b);
  EXPECT_EQ(write_project_id_marker(machine_a.path()), winner);
  EXPECT_EQ(names_in(machine_a.path()), std::vector<std::string>{".velmora-id-" + winner});
}

TEST(ProjectId, invalid_markers_are_ignored_and_left_in_place) {
  TempDir tmp;
  // One name for each way to be invalid: an empty id, a forbidden dot, a forbidden space, and 65
  // characters, one over the limit.
  const std::vector<std::string> odd = {".velmora-id-", ".velmora-id-a.b", ".velmora-id-a b",
                                        ".velmora-id-" + std::string(65, 'c')};
  for (const auto& name : odd) write_file(tmp / name, "");
  // None of the four counts as a marker, so the call has to create a fresh 26-character id as if
  // the folder held none.
  auto id = write_project_id_marker(tmp.path());
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 26u);
  EXPECT_TRUE(fs::exists(tmp / (".velmora-id-" + *id)));
  // The id lives in the file name alone; the marker itself has no content.
  EXPECT_EQ(fs::file_size(tmp / (".velmora-id-" + *id)), 0u);
  for (const auto& name : odd) EXPECT_TRUE(fs::exists(tmp / name)) << name;
}

TEST(ProjectCacheDir, resolves_to_the_folder_named_by_the_id_and_creates_it) {
  TempDir tmp;
  const fs::path root = tmp / "Novel";
  fs::create_directories(root);
  write_file(root / ".velmora-id-01HZY0000000000000000000AB", "");
  auto dir = project_cache_dir(tmp / "appdata", root);
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, tmp / "appdata/projects/01HZY0000000000000000000AB");
  EXPECT_TRUE(fs::is_directory(*dir));
  // The second call finds the folder already there, which must count as success and give the same
  // path.
  EXPECT_EQ(project_cache_dir(tmp / "appdata", root), dir);
}

TEST(ProjectCacheDir, writes_a_marker_for_a_project_that_has_none) {
  TempDir tmp;
  const fs::path root = tmp / "Novel";
  fs::create_directories(root);
  auto dir = project_cache_dir(tmp / "appdata", root);
  ASSERT_TRUE(dir);
  // The id is generated inside the call, so the test recovers it from the last component of the
  // returned path and looks for the marker of that name.
  EXPECT_TRUE(fs::exists(root / (".velmora-id-" + dir->filename().string())));
}

TEST(ProjectCacheDir, failures_give_no_folder_and_a_warning) {
  TempDir tmp;
  const fs::path root = tmp / "Novel";
  fs::create_directories(root);
  {
    LogCapture logs;
    // The app-data argument carries either a path or an error text, and that text has to reach the
    // end of the warning.
    EXPECT_FALSE(project_cache_dir(std::unexpected(std::string("no home")), root));
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_EQ(logs.records()[0].message, "project-cache: cannot resolve app-data dir: no home");
  }
  {
    // A regular file stands where the app-data directory should be, so creating folders beneath it
    // must fail.
    write_file(tmp / "appdata-file", "x");
    LogCapture logs;
    EXPECT_FALSE(project_cache_dir(tmp / "appdata-file", root));
    ASSERT_EQ(logs.count(LogLevel::warn), 1u);
    EXPECT_TRUE(logs.records()[0].message.starts_with("project-cache: could not create "));
  }
  {
    LogCapture logs;
    EXPECT_FALSE(project_cache_dir(tmp / "appdata", tmp / "no such project"));
  }
}

// Sets or, for a null value, removes an environment variable for one scope and puts the former
// state back at its end. The name is kept as a pointer and not copied, so it has to outlive the
// object, as a string literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string, because the buffer getenv returns may change once
    // setenv or unsetenv runs.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was unset before is removed again and not left as an empty string, so the
    // two states stay distinct.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AppDataDir, override_then_xdg_then_home) {
  struct Case {
    const char* velmora;
    const char* xdg;
    const char* home;
    std::optional<std::string> expected;
  };
  // Row three shows the fall-through: the empty override counts as not given, the relative XDG
  // path is ignored, and HOME decides with /h/.local/share. With none of the three set the result
  // is an error.
  const Case cases[] = {
      {"/tmp/v", "/x", "/h", "/tmp/v"},
      {nullptr, "/x", "/h", "/x/com.velmora.app"},
      {"", "relative", "/h", "/h/.local/share/com.velmora.app"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // All three variables are set in each round, so nothing from the machine running the tests or
    // from the round before leaks into a case.
    ScopedEnv v("VELMORA_DATA_DIR", c.velmora);
    ScopedEnv x("XDG_DATA_HOME", c.xdg);
    ScopedEnv h("HOME", c.home);
    auto dir = app_data_dir_from_environment();
    if (c.expected) {
      ASSERT_TRUE(dir) << dir.error();
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      EXPECT_FALSE(dir);
    }
  }
}

}  // namespace
}  // namespace velmora::project_manager
