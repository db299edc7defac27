/*
 * Checks the machine binding against systemd's own tool where it is installed, on two fixed ids,
 * and on id files in a temporary folder. The file cases take their expected values from
 * app_specific_machine_id, so they show which file was chosen, while the first two tests check the
 * derived value itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "velmora/document-revision/machine_binding.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_revision {
namespace {

using util_io::testing::TempDir;
using util_io::testing::write_file;

constexpr std::string_view kMachineA = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kMachineB = "fedcba9876543210fedcba9876543210";

// Returns the command's standard output. The exit status is dropped, so a failed start looks the
// same as a command that prints nothing.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  if (!pipe) return out;
  std::array<char, 256> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe.get())) {
    out.append(buf.data(), n);
  }
  return out;
}

TEST(MachineBinding, matches_systemds_app_specific_machine_id) {
  if (!std::filesystem::exists("/etc/machine-id") || run("command -v systemd-id128").empty()) {
    GTEST_SKIP() << "needs /etc/machine-id and systemd-id128";
  }
  const std::string oracle = run("systemd-id128 machine-id --app-specific=" +
                                 std::string(kMachineBindingAppId) + " 2>/dev/null");
  const auto binding = read_machine_binding();
  ASSERT_TRUE(binding.has_value());
  // The tool ends its output with a newline and run() keeps it, so the binding needs one too.
  EXPECT_EQ(*binding + "\n", oracle);
}

TEST(MachineBinding, never_exposes_the_raw_machine_id) {
  const auto a = app_specific_machine_id(kMachineA);
  const auto b = app_specific_machine_id(kMachineB);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, kMachineA);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(app_specific_machine_id("0123456789ABCDEF0123456789ABCDEF"), a);
  EXPECT_EQ(app_specific_machine_id("0123"), std::nullopt);
}

TEST(MachineBinding, takes_the_first_file_holding_a_valid_machine_id) {
  TempDir temp;
  const auto primary = temp / "etc-machine-id";
  const auto fallback = temp / "dbus-machine-id";
  // Stays in place for every row below, so a result of b means the primary was absent or refused.
  write_file(fallback, std::string(kMachineB) + "\n");
  const auto a = app_specific_machine_id(kMachineA);
  const auto b = app_specific_machine_id(kMachineB);

  struct Case {
    const char* name;
    std::optional<std::string> primary_text;  // none: file absent
    std::optional<std::string> expected;
  };
  // The row with the "g" is 32 characters long, so it is refused for that character and not for
  // its length.
  const Case cases[] = {
      {"primary with newline", std::string(kMachineA) + "\n", a},
      {"primary without newline", std::string(kMachineA), a},
      {"primary missing", std::nullopt, b},
      {"first boot", "uninitialized\n", b},
      {"all zeros", "00000000000000000000000000000000\n", b},
      {"too short", "0123456789abcdef\n", b},
      {"trailing junk", std::string(kMachineA) + "\nmore\n", b},
      {"not hexadecimal", "0123456789abcdefg123456789abcdef\n", b},
      {"empty", "", b},
  };
  for (const auto& c : cases) {
    // Without this, "primary missing" would still find the file of the row before it. Removing an
    // absent file is not an error.
    std::filesystem::remove(primary);
    if (c.primary_text) write_file(primary, *c.primary_text);
    EXPECT_EQ(read_machine_binding(MachineIdPaths{{primary, fallback}}), c.expected) << c.name;
  }
  EXPECT_EQ(read_machine_binding(MachineIdPaths{{temp / "none", temp / "neither"}}), std::nullopt);
}

}  // namespace
}  // namespace velmora::document_revision
