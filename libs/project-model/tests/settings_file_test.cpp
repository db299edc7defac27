/*
 * Pins the text of settings.json and the errors for a missing or malformed file, mostly by saving
 * or writing it in a temporary folder and loading it back. Two sets of defaults are kept apart:
 * those of a new project, and those the reader fills in for absent keys. Failures use the same
 * LayoutError type as the layout file. The last test ties key names to positions that match the
 * written order.
 */
#include <string>

#include <gtest/gtest.h>

#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::project_model {
namespace {

using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Despite the name this holds two lines, author and default_language, which stand between name and
// backup_enabled in the saved text.
constexpr std::string_view kSevenKeys =
    "  \"author\": \"\",\n"
    "  \"default_language\": \"en\",\n";

// A new project starts with backups on, while a file that lacks the key reads as off in the next
// test. Merging the two sets of defaults would break one of these tests.
TEST(SettingsFile, new_project_settings_are_written_as_the_seven_always_written_keys) {
  TempDir dir;
  ASSERT_TRUE(save_settings(dir.path(), new_project_settings("Novel")));
  EXPECT_EQ(read_file(dir / "settings.json"),
            "{\n"
            "  \"version\": 2,\n"
            "  \"name\": \"Novel\",\n"
            "  \"author\": \"\",\n"
            "  \"default_language\": \"en\",\n"
            "  \"backup_enabled\": true,\n"
            "  \"backup_interval_mins\": 30,\n"
            "  \"backup_keep_count\": 10\n"
            "}");
}

// The file gives version and name, the two required keys. Saving then writes the filled-in
// defaults out explicitly, while neither the unknown theme nor the subtitle from the input appears
// in the result.
TEST(SettingsFile, missing_keys_take_the_reading_defaults_with_backups_off) {
  TempDir dir;
  write_file(dir / "settings.json", R"({"version": 2, "name": "N", "theme": "dark", "subtitle": ""})");
  auto s = load_settings(dir.path());
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->author, "");
  EXPECT_EQ(s->default_language, "en");
  EXPECT_FALSE(s->backup_enabled);
  EXPECT_EQ(s->backup_interval_mins, 30u);
  EXPECT_EQ(s->backup_keep_count, 10u);
  ASSERT_TRUE(save_settings(dir.path(), *s));
  EXPECT_EQ(read_file(dir / "settings.json"),
            "{\n  \"version\": 2,\n  \"name\": \"N\",\n" + std::string(kSevenKeys) +
                "  \"backup_enabled\": false,\n"
                "  \"backup_interval_mins\": 30,\n"
                "  \"backup_keep_count\": 10\n"
                "}");
}

TEST(SettingsFile, every_member_is_written_in_order_and_reads_back_equal) {
  ProjectSettings s = new_project_settings("N");
  s.version = 4294967295u;
  s.author = "A";
  s.default_language = "de";
  s.backup_interval_mins = 0;
  s.backup_keep_count = 1;
  s.backup_dir = "/b";
  s.subtitle = "Sub";
  s.author_full_name = "Full";
  s.author_sort = "Sort";
  s.publisher = "Pub";
  s.description = "Line\nTwo";
  s.copyright = "\xc2\xa9";
  s.keywords = {"a", "a"};
  s.created = "2024-01-02T03:04:05";
  TempDir dir;
  ASSERT_TRUE(save_settings(dir.path(), s));
  EXPECT_EQ(read_file(dir / "settings.json"),
            "{\n"
            "  \"version\": 4294967295,\n"
            "  \"name\": \"N\",\n"
            "  \"author\": \"A\",\n"
            "  \"default_language\": \"de\",\n"
            "  \"backup_enabled\": true,\n"
            "  \"backup_interval_mins\": 0,\n"
            "  \"backup_keep_count\": 1,\n"
            "  \"backup_dir\": \"/b\",\n"
            "  \"subtitle\": \"Sub\",\n"
            "  \"author_full_name\": \"Full\",\n"
            "  \"author_sort\": \"Sort\",\n"
            "  \"publisher\": \"Pub\",\n"
            "  \"description\": \"Line\\nTwo\",\n"
            "  \"copyright\": \"\xc2\xa9\",\n"
            "  \"keywords\": [\n"
            "    \"a\",\n"
            "    \"a\"\n"
            "  ],\n"
            "  \"created\": \"2024-01-02T03:04:05\"\n"
            "}");
  auto back = load_settings(dir.path());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, s);

  // An empty keyword list drops its key, unlike empty labels and statuses in project.json, which
  // are written as empty lists.
  s.keywords.clear();
  std::string out;
  ASSERT_TRUE(write_project_settings_json(s, out));
  EXPECT_EQ(out.find("keywords"), std::string::npos);
}

TEST(SettingsFile, malformed_settings_fail_with_the_path_and_the_readers_description) {
  struct Case {
    std::string input;
    std::string fault;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"version": 2})", "missing field `name` at line 1 column 14"},
      {"{\n  \"name\": \"N\"\n}", "missing field `version` at line 3 column 1"},
      {R"({"version": 2, "name": "N", "subtitle": null})", "invalid type: null, expected a string at line 1 column 44"},
      {R"({"version": 2, "name": "N", "backup_interval_mins": -5})", "invalid value: integer `-5`, expected u32 at line 1 column 54"},
      {R"({"version": 2, "name": "N", "backup_interval_mins": 7.5})", "invalid type: floating point `7.5`, expected u32 at line 1 column 55"},
      {R"({"version": 2, "name": "N", "backup_enabled": "yes"})", "invalid type: string \"yes\", expected a boolean at line 1 column 51"},
      {R"({"version": 2, "name": "N", "keywords": "a"})", "invalid type: string \"a\", expected a sequence at line 1 column 43"},
      {R"({"version": 2, "name": "N", "keywords": [null]})", "invalid type: null, expected a string at line 1 column 45"},
      {R"({"version": 2, "name": "N", "name": "M"})", "duplicate field `name` at line 1 column 34"},
      {R"({"version": 2, "name": "N", "author": null})", "invalid type: null, expected a string at line 1 column 42"},
  };
  TempDir dir;
  const std::string path = (dir / "settings.json").string();
  for (const Case& c : cases) {
    write_file(dir / "settings.json", c.input);
    auto s = load_settings(dir.path());
    ASSERT_FALSE(s) << c.input;
    EXPECT_EQ(s.error().kind, LayoutError::Kind::Json);
    EXPECT_EQ(s.error().message(), "JSON error in " + path + ": " + c.fault) << c.input;
  }
}

// There is no fallback to defaults here, as there is for project.json; a caller has to handle a
// project folder without settings itself.
TEST(SettingsFile, missing_file_is_an_io_error) {
  TempDir dir;
  auto s = load_settings(dir.path());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().kind, LayoutError::Kind::Io);
  // The cause is also available as an error code, so callers can tell a missing file from other
  // I/O errors without matching message text.
  EXPECT_EQ(s.error().io_error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(s.error().message(),
            "I/O error at " + (dir / "settings.json").string() + ": No such file or directory");
}

TEST(SettingsFile, visit_settings_field_gives_the_member_position) {
  const char* keys[] = {"version",  "name",        "author",      "default_language", "backup_enabled",
                        "backup_interval_mins",    "backup_keep_count", "backup_dir", "subtitle",
                        "author_full_name", "author_sort", "publisher", "description", "copyright",
                        "keywords", "created"};
  // The list follows the order in which the members are written, from version at 0 to created at
  // 15, so a new member has to be inserted at the same place in both.
  for (std::size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(visit_settings_field(keys[i]), i) << keys[i];
  // 16, one past the last position, stands for any unknown key. Matching is case-sensitive, so
  // Name is unknown although name is position 1.
  EXPECT_EQ(visit_settings_field("theme"), 16u);
  EXPECT_EQ(visit_settings_field("Name"), 16u);
  EXPECT_EQ(visit_settings_field(""), 16u);
}

}  // namespace
}  // namespace velmora::project_model
