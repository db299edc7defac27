/*
 * Compares the exact wording of errors and statuses, then checks the version file and the install
 * check that reads it. Errors and statuses are built through their factory functions and turned
 * straight into text, so a changed word shows up here. The install check is given temporary
 * folders holding a server jar and a `version.json`, and it must find both, with a record that
 * fits the configuration.
 */
#include "velmora/languagetool/lt_state.hpp"

#include <gtest/gtest.h>

#include "velmora/util-io/testing/temp_dir.hpp"

using namespace velmora::languagetool;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;

TEST(LtError, texts) {
  EXPECT_EQ(LtError::not_ready("stopped").text(), "engine not ready (state: stopped)");
  EXPECT_EQ(LtError::provision("x").text(), "provisioning failed: x");
  EXPECT_EQ(LtError::checksum_mismatch("a", "b").text(), "checksum mismatch: expected a, got b");
  EXPECT_EQ(LtError::no_java().text(),
            "no usable Java runtime found (need \u226517); provide via JAVA_HOME or PATH, or configure a JRE download URL");
  EXPECT_EQ(LtError::start_timeout(30).text(), "server startup timed out after 30s");
  EXPECT_EQ(LtError::zip("z").text(), "zip error: z");
}

TEST(LtStatus, short_texts) {
  EXPECT_EQ(short_text(LtStatus::downloading(5, 10)), "downloading (5/10 bytes)");
  // With the total size unknown, the text drops the slash and the second number.
  EXPECT_EQ(short_text(LtStatus::downloading(5, std::nullopt)), "downloading (5 bytes)");
  EXPECT_EQ(short_text(LtStatus::failed("boom")), "error: boom");
  EXPECT_EQ(short_text(LtStatus::of(LtStatus::Kind::not_installed)), "not_installed");
}

TEST(VersionFile, exact_bytes_and_the_install_check) {
  EXPECT_EQ(write_version_json({"6.6", "ab", "java", true}),
            "{\n  \"lt_version\": \"6.6\",\n  \"lt_sha256\": \"ab\",\n  \"java_path\": \"java\",\n  \"using_system_java\": true\n}");
  struct Case {
    const char* name;
    const char* version_json;
    // Empty means that no digest is configured; the recorded one is then not compared, so "old"
    // passes in the second case and fails against "new" in the third.
    std::string configured_sha;
    // A record that lacks a field or repeats a key counts as not installed, even when both copies
    // of the key say 6.6.
    bool installed;
  } cases[] = {
      {"current", R"({"lt_version":"6.6","lt_sha256":"x","java_path":"java","using_system_java":true})", "", true},
      {"digest ignored when none configured", R"({"lt_version":"6.6","lt_sha256":"old","java_path":"j","using_system_java":false})", "", true},
      {"digest compared when configured", R"({"lt_version":"6.6","lt_sha256":"old","java_path":"j","using_system_java":false})", "new", false},
      {"older version", R"({"lt_version":"6.5","lt_sha256":"","java_path":"j","using_system_java":false})", "", false},
      {"missing flag", R"({"lt_version":"6.6","lt_sha256":"","java_path":"j"})", "", false},
      {"key twice", R"({"lt_version":"6.6","lt_version":"6.6","lt_sha256":"","java_path":"j","using_system_java":false})", "", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    // The content is just the word "jar", so a passing case shows that the check does not look
    // inside the file.
    write_file(server_jar_path(dir.path(), "6.6"), "jar");
    write_file(dir / "version.json", c.version_json);
    LtConfig config{dir.path(), "6.6", "", c.configured_sha};
    EXPECT_EQ(is_lt_installed(config), c.installed) << c.name;
  }
  TempDir no_jar;
  // This record passes in the loop above, so the absent jar alone must turn the answer to false.
  write_file(no_jar / "version.json", cases[0].version_json);
  EXPECT_FALSE(is_lt_installed(LtConfig{no_jar.path(), "6.6"}));
}
