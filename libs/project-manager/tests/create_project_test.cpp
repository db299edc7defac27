// Creating a project: the exact files a new project starts with, and the refusal to write a
// new project over an existing one.
#include <gtest/gtest.h>

#include "lifecycle_fixture.hpp"
#include "velmora/db-index/db_index.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;

// The expected text has no line feed after the closing brace, and the comparison is exact, so
// indentation and key order count too. The language is "en" because the test passes none.
constexpr std::string_view kNewSettings = R"({
  "version": 2,
  "name": "The Long Road",
  "author": "",
  "default_language": "en",
  "backup_enabled": true,
  "backup_interval_mins": 30,
  "backup_keep_count": 10
})";

// Pins the stored form of the default layout: no nodes, but the starting labels and statuses in
// this order. The same test compares the returned layout with default_layout(), so a change to
// those defaults has to be made here as well.
constexpr std::string_view kNewLayout = R"({
  "version": 1,
  "nodes": [],
  "labels": [
    {
      "id": "red",
      "name": "Red",
      "color": "#e74c3c"
    },
    {
      "id": "orange",
      "name": "Orange",
      "color": "#e67e22"
    },
    {
      "id": "yellow",
      "name": "Yellow",
      "color": "#f1c40f"
    },
    {
      "id": "green",
      "name": "Green",
      "color": "#2ecc71"
    },
    {
      "id": "blue",
      "name": "Blue",
      "color": "#3498db"
    },
    {
      "id": "purple",
      "name": "Purple",
      "color": "#9b59b6"
    }
  ],
  "statuses": [
    {
      "id": "outline",
      "name": "Outline"
    },
    {
      "id": "draft",
      "name": "Draft"
    },
    {
      "id": "revised",
      "name": "Revised"
    },
    {
      "id": "done",
      "name": "Done"
    }
  ]
})";

// The dash is spelled as its three UTF-8 bytes, so the expected text does not depend on the source
// file's encoding. A hex escape runs on through any hex digits after it; here the next backslash
// or the space ends each one.
constexpr std::string_view kReadme =
    "This folder is a Velmora writing project.\n"
    "\n"
    "The manuscript files are plain Markdown (.md) files \xE2\x80\x94 you can read and edit\n"
    "them with any text editor.\n"
    "\n"
    "The .velmora/ folder holds snapshots, comments, compile formats and the user\n"
    "dictionary: keep it with the project. The search index is not kept here but\n"
    "on each computer, and Velmora rebuilds it when needed.\n"
    "\n"
    "You can back this folder up with any tool: Dropbox, OneDrive, Google Drive,\n"
    "iCloud, Git, Time Machine, or a simple ZIP. Velmora also creates its own\n"
    "automatic ZIP backups, by default in the \"Velmora backups\" folder beside\n"
    "this one.\n";

TEST(CreateProject, lays_down_the_new_project_files_byte_for_byte) {
  TempDir tmp;
  // Neither "deep" nor "parents" exists yet, so create_project has to make the whole chain of
  // folders.
  const fs::path root = project_folder_for_name(tmp / "deep/parents", "The Long Road");
  EXPECT_EQ(root, tmp / "deep/parents/The Long Road.velmora");
  const fs::path cache = tmp / "cache";
  // The cache folder, unlike the project's, is made before the call.
  fs::create_directories(cache);

  auto created = create_project(root, "The Long Road", std::nullopt, cache);
  ASSERT_TRUE(created) << created.error().message();

  EXPECT_EQ(read_file(root / "settings.json"), kNewSettings);
  EXPECT_EQ(read_file(root / "project.json"), kNewLayout);
  EXPECT_EQ(read_file(root / "README-velmora.txt"), kReadme);
  EXPECT_EQ(readme_text(), kReadme);
  EXPECT_TRUE(fs::is_directory(root / ".velmora"));
  EXPECT_TRUE(fs::is_directory(root / "Trash"));
  EXPECT_TRUE(fs::exists(cache / "index.sqlite"));
  // With a cache folder given, the index must exist there only and not in the project's data
  // folder as well.
  EXPECT_FALSE(fs::exists(root / ".velmora/index.sqlite"));

  EXPECT_EQ(created->root, root);
  EXPECT_EQ(created->settings.name, "The Long Road");
  EXPECT_EQ(created->layout, project_model::default_layout());
  // Stops the test here if there is no index, since the next checks dereference it.
  ASSERT_TRUE(created->index);
  // Left empty and unversioned for the first open to rebuild.
  EXPECT_EQ(db_index::user_version(*created->index).value(), 0);
  EXPECT_TRUE(db_index::all_nodes(*created->index).value().empty());
}

TEST(CreateProject, readme_describes_where_things_really_live) {
  const std::string_view text = readme_text();
  // The data folder holds snapshots and comments that a rebuild can't restore, so the text must
  // not call anything there safe to delete, nor place the backups inside it.
  EXPECT_EQ(text.find("safe to"), std::string_view::npos);
  EXPECT_EQ(text.find(".velmora/backups"), std::string_view::npos);
  EXPECT_NE(text.find("snapshots, comments, compile formats"), std::string_view::npos);
  EXPECT_NE(text.find("\"Velmora backups\" folder beside"), std::string_view::npos);
  // Each pass takes one line. The loop relies on the text ending in a line feed: without one, find
  // would return npos and the length check would fail. Lengths are in bytes, so the dash in the
  // second paragraph counts as three of the 80.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    EXPECT_LE(end - start, 80u) << text.substr(start, end - start);
    start = end + 1;
  }
}

// The counterpart of the cache case: with no cache folder the data folder takes the index.
TEST(CreateProject, without_a_cache_folder_keeps_the_index_in_the_data_folder) {
  TempDir tmp;
  ASSERT_TRUE(create_project(tmp / "P", "P", std::nullopt, std::nullopt));
  EXPECT_TRUE(fs::exists(tmp / "P/.velmora/index.sqlite"));
}

TEST(CreateProject, language_sets_the_default_language_when_not_empty) {
  struct Case {
    std::optional<std::string> language;
    std::string stored;
  };
  // An empty language counts as none given, so both fall back to "en" instead of storing an empty
  // string.
  for (const Case& c : {Case{"es", "es"}, Case{"", "en"}, Case{std::nullopt, "en"}}) {
    TempDir tmp;
    auto created = create_project(tmp / "P", "P", c.language, std::nullopt);
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(created->settings.default_language, c.stored);
    // Loads the settings again from disk, because the returned value alone would not show that the
    // language was saved.
    EXPECT_EQ(project_model::load_settings(tmp / "P").value().default_language, c.stored);
  }
}

TEST(CreateProject, refuses_a_folder_that_already_holds_a_project) {
  // Either file alone is enough to count as a project. With one of them present, the single entry
  // counted at the end shows that the other file, the readme, the data folder and Trash were not
  // created before the refusal.
  for (std::string_view existing : {"project.json", "settings.json"}) {
    TempDir tmp;
    const fs::path root = tmp / "Novel.velmora";
    write_file(root / existing, "the writer's own file");

    auto created = create_project(root, "New", std::nullopt, std::nullopt);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().kind, ProjectError::Kind::AlreadyExists);
    EXPECT_EQ(created.error().message(), "A project already exists in " + root.string());
    EXPECT_EQ(read_file(root / existing), "the writer's own file");
    // Nothing else was written either.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
  }
}

TEST(CreateProject, a_folder_that_cannot_be_made_is_an_io_error) {
  TempDir tmp;
  // A regular file stands where the parent folder should be, so creating the project folder fails
  // without depending on permissions.
  write_file(tmp / "file", "x");
  auto created = create_project(tmp / "file/P", "P", std::nullopt, std::nullopt);
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().kind, ProjectError::Kind::Io);
  // Only the prefix is checked, as the rest is the system's own wording.
  EXPECT_TRUE(created.error().message().starts_with("I/O error: ")) << created.error().message();
}

}  // namespace
}  // namespace velmora::project_manager
