// Finding Java: the version line of `java -version`, the machine's real java and stub scripts.
#include <gtest/gtest.h>

#include "velmora/languagetool/provision.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

using namespace velmora::languagetool;
using velmora::util_io::testing::TempDir;
using velmora::util_io::testing::write_file;
namespace fs = std::filesystem;

namespace {

// Writes a shell script as `<name>/bin/java` that prints the line to standard error, the stream a
// real `java -version` uses. The line sits in single quotes in the script, so it may hold double
// quotes but no single quote.
std::string stub_java(const TempDir& dir, const std::string& name, const std::string& version_line) {
  fs::path p = dir / name / "bin" / "java";
  write_file(p, "#!/bin/sh\necho '" + version_line + "' >&2\n");
  // Without the execute bit the stub could not be run, and the probe would have no version line to
  // read.
  fs::permissions(p, fs::perms::owner_all);
  return p.string();
}

}  // namespace

// The quoted text must be numeric: "1.8.0_292" gives 8 by the old 1.x scheme, "21-ea" gives
// nothing, and an empty first pair of quotes is not skipped in favour of the "17" behind it.
TEST(JavaVersion, the_first_quoted_text_decides) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> major;
  } cases[] = {
      {"openjdk version \"17.0.13\" 2024-10-15\nOpenJDK Runtime Environment", 17},
      {"java version \"1.8.0_292\"\n", 8},
      {"openjdk version \"21\" 2023-09-19", 21},
      {"openjdk version \"21-ea\" 2023-09-19", std::nullopt},
      {"Picked up _JAVA_OPTIONS\nopenjdk version \"11.0.2\"", 11},
      {"no quotes at all", std::nullopt},
      {"version \"1\"", std::nullopt},
      {"version \"+\"", std::nullopt},
      {"version \"\" then \"17\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_java_major(c.text), c.major) << c.text;
}

TEST(JavaVersion, probes_the_real_java_and_stubs) {
  EXPECT_GE(probe_java("java"), 17u) << "Debian's OpenJDK 17 on the search path";
  TempDir dir;
  EXPECT_EQ(probe_java(stub_java(dir, "old", "java version \"1.8.0_292\"")), 8u);
  // Zero covers both a version that cannot be parsed and a program that cannot be run, so a
  // comparison with 17 turns both away.
  EXPECT_EQ(probe_java(stub_java(dir, "ea", "openjdk version \"21-ea\"")), 0u);
  EXPECT_EQ(probe_java((dir / "missing/bin/java").string()), 0u);
}

TEST(FindJavaIn, bin_directly_or_one_folder_down_but_no_deeper) {
  TempDir direct, nested, deep;
  write_file(direct / "bin/java", "");
  write_file(nested / "jdk-17.0.13+11-jre/bin/java", "");
  // Here `bin` lies two folders below the root, one more than the search goes down.
  write_file(deep / "Contents/Home/bin/java", "");
  EXPECT_EQ(find_java_in(direct.path()), direct / "bin/java");
  EXPECT_EQ(find_java_in(nested.path()), nested / "jdk-17.0.13+11-jre/bin/java");
  EXPECT_EQ(find_java_in(deep.path()), std::nullopt);
}
