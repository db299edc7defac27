/*
 * Exercises the folder metadata functions against real files in temporary directories. The tests
 * put raw JSON on disk, load it, and compare either the text written back or the full error
 * message. Together they pin down three outcomes of loading: no file, a usable file and a failure.
 * They also fix the exact bytes of the written form, so a change in key order or indentation shows
 * up here.
 */
#include <string>

#include <gtest/gtest.h>

#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::project_model {
namespace {

using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

TEST(FolderMetaFile, folder_without_the_file_has_no_metadata_and_no_error) {
  TempDir dir;
  auto meta = load_folder_meta(dir.path());
  // The first check is for "no error", the second looks inside at the empty optional; the two
  // layers must not be confused.
  ASSERT_TRUE(meta);
  EXPECT_EQ(*meta, std::nullopt);
}

TEST(FolderMetaFile, absent_synopsis_is_saved_as_null) {
  struct Case {
    std::string input;
    std::string written;
  };
  // The second case also shows that key order in the input does not matter and that an unknown key
  // is dropped on saving. The last one keeps "" apart from null.
  const Case cases[] = {
      {R"({"ulid": "01F", "title": "Part One"})",
       "{\n  \"ulid\": \"01F\",\n  \"title\": \"Part One\",\n  \"synopsis\": null\n}"},
      {R"({"synopsis": null, "title": "Part One", "ulid": "01F", "extra": 1})",
       "{\n  \"ulid\": \"01F\",\n  \"title\": \"Part One\",\n  \"synopsis\": null\n}"},
      {R"({"ulid": "01F", "title": "T", "synopsis": "A \"quiet\" start"})",
       "{\n  \"ulid\": \"01F\",\n  \"title\": \"T\",\n  \"synopsis\": \"A \\\"quiet\\\" start\"\n}"},
      {R"({"ulid": "01F", "title": "T", "synopsis": ""})",
       "{\n  \"ulid\": \"01F\",\n  \"title\": \"T\",\n  \"synopsis\": \"\"\n}"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / ".folder.json", c.input);
    auto meta = load_folder_meta(dir.path());
    ASSERT_TRUE(meta) << meta.error().message();
    ASSERT_TRUE(meta->has_value());
    // The first star unwraps the expected, the second the optional inside it.
    ASSERT_TRUE(save_folder_meta(dir.path(), **meta));
    EXPECT_EQ(read_file(dir / ".folder.json"), c.written) << c.input;
  }
}

TEST(FolderMetaFile, malformed_metadata_fails_with_the_path) {
  struct Case {
    std::string input;
    std::string fault;
  };
  // Columns count characters up to the point of the fault. In the first case the missing field is
  // noticed at the closing brace, character 15; in the second, null ends at character 29.
  const Case cases[] = {
      {R"({"ulid": "01F"})", "missing field `title` at line 1 column 15"},
      {R"({"ulid": "01F", "title": null})", "invalid type: null, expected a string at line 1 column 29"},
      {R"({"ulid": "01F", "title": "T", "synopsis": 3})", "invalid type: integer `3`, expected a string at line 1 column 43"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  TempDir dir;
  const std::string path = (dir / ".folder.json").string();
  for (const Case& c : cases) {
    write_file(dir / ".folder.json", c.input);
    auto meta = load_folder_meta(dir.path());
    ASSERT_FALSE(meta) << c.input;
    EXPECT_EQ(meta.error().message(), "JSON error in " + path + ": " + c.fault);
  }

  // A directory under the file's name passes the stat probe but cannot be read, which must give an
  // Io error and not "no metadata". The file has to go first to free the name.
  std::filesystem::remove(dir / ".folder.json");
  std::filesystem::create_directory(dir / ".folder.json");
  auto unreadable = load_folder_meta(dir.path());
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, LayoutError::Kind::Io);
}

// Saving does not create parent folders, so a folder deleted meanwhile is not brought back by a
// late save.
TEST(FolderMetaFile, saving_into_a_missing_folder_fails_and_creates_nothing) {
  TempDir dir;
  auto saved = save_folder_meta(dir / "gone", FolderMeta{"U", "T", std::nullopt});
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, LayoutError::Kind::Io);
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

TEST(FolderMetaFile, visit_folder_meta_field_numbers_the_three_keys) {
  EXPECT_EQ(visit_folder_meta_field("ulid"), 0u);
  EXPECT_EQ(visit_folder_meta_field("title"), 1u);
  EXPECT_EQ(visit_folder_meta_field("synopsis"), 2u);
  // Differs from a known key only in case and must count as unknown.
  EXPECT_EQ(visit_folder_meta_field("Title"), 3u);
  EXPECT_EQ(visit_folder_meta_field("theme"), 3u);
}

}  // namespace
}  // namespace velmora::project_model
