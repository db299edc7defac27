// The save road against other writers and hostile targets: two saves of one document racing,
// the targets a save refuses, and saving through a link.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "binder_fixture.hpp"
#include "document_fixture.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/document_locks.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

using testing::document_text;
using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// The index's full-text body of the document, with every queued write applied.
std::string indexed_body(OpenProjectFixture& f) {
  // The temporary from `f.db()` holds the index lock for the length of this query.
  auto rows = db_index::query_rows(*f.db(), "SELECT body FROM doc_fts WHERE ulid = ?1", {std::string(kId)},
                                   [](const db_index::Row& row) { return row.text(0); });
  // A failed query, a missing row and a duplicate row all give this marker, which equals no body
  // used here, so the comparison in the test fails with a readable text.
  if (!rows || rows->size() != 1) return "<no single row>";
  return rows->front();
}

TEST(SaveRace, of_two_saves_based_on_one_version_exactly_one_succeeds_and_file_and_index_hold_it) {
  OpenProjectFixture f;
  auto first = f.save("Chapter.md", OpenProjectFixture::meta(kId, "Chapter"), "round 0\n", "");
  ASSERT_TRUE(first.has_value()) << first.error().message;
  std::string hash = *first;

  // Which save gets there first is up to the scheduler, so the race is repeated many times, each
  // round building on the last.
  constexpr int kRounds = 150;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE(round);
    // The bodies differ by round and by side, so the file and the index show exactly whose text
    // they hold.
    const std::string bodies[2] = {"round " + std::to_string(round) + " by A\n",
                                   "round " + std::to_string(round) + " by B\n"};
    // Each thread writes only its own slot, and the slots are read after the join. `hash` is
    // shared, but it changes only once both saves are over.
    std::expected<std::string, CommandError> answers[2];
    // Neither side passes the barrier before the other has arrived, so the time needed to start
    // the thread gives no side a lead.
    std::barrier start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      answers[1] = f.save("Chapter.md", OpenProjectFixture::meta(kId, "Chapter"), bodies[1], hash);
    });
    start.arrive_and_wait();
    // One side names the file by its absolute path: both spellings are one document.
    answers[0] = f.save((f.root / "Chapter.md").string(), OpenProjectFixture::meta(kId, "Chapter"), bodies[0], hash);
    other.join();

    // Two successes would mean that one save silently overwrote the other. Two failures would mean
    // that a save was refused although the version it was based on was still current.
    ASSERT_NE(answers[0].has_value(), answers[1].has_value())
        << "both " << (answers[0] ? "succeeded" : "failed") << ": "
        << (answers[0] ? *answers[0] : answers[0].error().message);
    const int winner = answers[0] ? 0 : 1;
    const CommandError& loser = answers[1 - winner].error();
    EXPECT_EQ(loser.kind, ErrorKind::conflict) << loser.message;
    EXPECT_EQ(loser.message, kConflictMessage);
    const std::string text = read_file(f.root / "Chapter.md");
    // The answer covers the complete file, front matter included, so it can serve as the expected
    // hash of the next round.
    EXPECT_EQ(util_io::content_hash(text), *answers[winner]);
    EXPECT_TRUE(text.ends_with(bodies[winner])) << text;
    // The index must follow the winner as well: a losing save may not leave its text there.
    EXPECT_EQ(indexed_body(f), bodies[winner]);
    hash = *answers[winner];
  }
}

TEST(SaveRace, a_save_waits_while_another_writer_holds_its_document) {
  OpenProjectFixture f;
  auto first = f.save("Chapter.md", OpenProjectFixture::meta(kId, "Chapter"), "one\n", "");
  ASSERT_TRUE(first.has_value());
  // Takes the lock under the key of the very file the save will write. The optional allows it to
  // be released at a chosen moment before the end of the scope.
  std::optional<DocumentLockHold> held = document_locks().lock(document_lock_key(f.root / "Chapter.md"));
  std::atomic<bool> saved{false};
  std::thread saver([&] {
    auto second = f.save("Chapter.md", OpenProjectFixture::meta(kId, "Chapter"), "two\n", *first);
    EXPECT_TRUE(second.has_value());
    saved = true;
  });
  // While the lock is held the save neither writes nor keeps the binder from others.
  for (int i = 0; i < 20; ++i) {
    // Reading goes through the binder state, so this call would hang if the waiting save kept the
    // binder locked. The loop keeps checking for about 40 ms.
    EXPECT_TRUE(read_document_with_meta("Chapter.md", f.binder).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_FALSE(saved.load());
  EXPECT_TRUE(read_file(f.root / "Chapter.md").ends_with("one\n"));
  // Has to come before the join, since the saver can finish only once the lock is free.
  held.reset();
  saver.join();
  EXPECT_TRUE(read_file(f.root / "Chapter.md").ends_with("two\n"));
}

TEST(SaveRace, a_binder_operation_waits_while_a_writer_holds_a_document_below_its_node) {
  testing::BinderProject project;
  const std::string folder = project.add(binder_model::NodeKind::folder, "Part One");
  project.add(binder_model::NodeKind::document, "Scene", folder);
  // The lock is on the document, while the operation names the folder above it. Renaming the
  // folder moves the document too, so the rename has to wait for the locks of what lies below its
  // node.
  std::optional<DocumentLockHold> held = document_locks().lock(document_lock_key(project.abs("Part One/Scene.md")));
  std::atomic<bool> renamed{false};
  std::thread renamer([&] {
    EXPECT_TRUE(rename_binder_node(project.binder, project.search, folder, "Part Two").has_value());
    renamed = true;
  });
  // Gives the other thread time to reach the lock; a rename that did not wait would normally be
  // finished by then.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FALSE(renamed.load());
  EXPECT_TRUE(fs::exists(project.abs("Part One/Scene.md")));
  held.reset();
  renamer.join();
  EXPECT_TRUE(fs::exists(project.abs("Part Two/Scene.md")));
}

TEST(SaveTargets, a_save_writes_only_markdown_documents_inside_the_project) {
  OpenProjectFixture f;
  const std::string settings = R"({"name":"Novel"})";
  write_file(f.root / "settings.json", settings);
  write_file(f.root / "project.json", "{}");
  write_file(f.root / ".velmora" / "x.md", document_text(kId, "Data", {}, "data\n"));
  write_file(f.root / "conflicts" / "x.md", document_text(kId, "Copy", {}, "copy\n"));
  write_file(f.root / "Notes.txt", "plain notes\n");
  fs::create_directories(f.dir / "elsewhere");
  write_file(f.dir / "elsewhere" / "escaped.md", document_text(kId, "Away", {}, "away\n"));
  // Three kinds of link are tried: `ext` leads a whole folder out of the project, Settings.md
  // gives a JSON file inside the project a document's name, and Away.md points to a single
  // document outside.
  fs::create_directory_symlink(f.dir / "elsewhere", f.root / "ext");
  fs::create_directories(f.root / "Manuscript");
  fs::create_symlink(f.root / "settings.json", f.root / "Manuscript" / "Settings.md");
  fs::create_symlink(f.dir / "elsewhere" / "escaped.md", f.root / "Manuscript" / "Away.md");

  struct Case {
    std::string path;
    std::string message;
  };
  // Both the path as written and the place it leads to are judged. Settings.md is refused for its
  // target although its own name fits, and "./.velmora/x.md" is recognised despite the leading
  // dot. "ext/new.md" does not exist yet, so its folder has to be resolved to see that it lies
  // outside. The message repeats the caller's spelling.
  const std::vector<Case> cases{
      {"settings.json", "Not a document path: settings.json"},
      {"project.json", "Not a document path: project.json"},
      {"Notes.txt", "Not a document path: Notes.txt"},
      {"Manuscript", "Not a document path: Manuscript"},
      {".velmora/x.md", "Not a document path: .velmora/x.md"},
      {"./.velmora/x.md", "Not a document path: ./.velmora/x.md"},
      {"conflicts/x.md", "Not a document path: conflicts/x.md"},
      {(f.root / "conflicts" / "x.md").string(), "Not a document path: " + (f.root / "conflicts" / "x.md").string()},
      {"ext/escaped.md", "Path is outside the project: ext/escaped.md"},
      {"ext/new.md", "Path is outside the project: ext/new.md"},
      {"Manuscript/Away.md", "Path is outside the project: Manuscript/Away.md"},
      {"Manuscript/Settings.md", "Not a document path: Manuscript/Settings.md"},
      {"../Escape.md", "Path is outside the project: ../Escape.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto write = f.save(c.path, OpenProjectFixture::meta(kId, "T"), "overwritten\n", "");
    ASSERT_FALSE(write.has_value());
    // The files that exist also fail to match the empty hash, so the target has to be judged
    // before versions are compared, or some cases would end in a conflict.
    EXPECT_EQ(write.error(), CommandError::invalid_input(c.message));
  }
  // The refusals alone do not show that nothing was touched, so each target is compared with what
  // was written above, including the ones behind links.
  EXPECT_EQ(read_file(f.root / "settings.json"), settings);
  EXPECT_EQ(read_file(f.root / "project.json"), "{}");
  EXPECT_EQ(read_file(f.root / ".velmora" / "x.md"), document_text(kId, "Data", {}, "data\n"));
  EXPECT_EQ(read_file(f.root / "conflicts" / "x.md"), document_text(kId, "Copy", {}, "copy\n"));
  EXPECT_EQ(read_file(f.dir / "elsewhere" / "escaped.md"), document_text(kId, "Away", {}, "away\n"));
  EXPECT_FALSE(fs::exists(f.dir / "elsewhere" / "new.md"));
  EXPECT_TRUE(f.events->events().empty());

  // Reading keeps working for every path inside the project; a link out of it is refused alike.
  for (const std::string path : {".velmora/x.md", "conflicts/x.md"}) {
    SCOPED_TRACE(path);
    auto read = read_document_with_meta(path, f.binder);
    EXPECT_TRUE(read.has_value()) << read.error().message;
  }
  for (const std::string path : {"ext/escaped.md", "Manuscript/Away.md"}) {
    auto read = read_document_with_meta(path, f.binder);
    ASSERT_FALSE(read.has_value()) << path;
    EXPECT_EQ(read.error(), CommandError::invalid_input("Path is outside the project: " + path));
  }
}

TEST(SaveTargets, a_linked_document_is_saved_into_its_target_and_stays_a_link) {
  OpenProjectFixture f;
  fs::create_directories(f.root / "Research");
  fs::create_directories(f.root / "Manuscript");
  write_file(f.root / "Research" / "Real.md", document_text(kId, "Real", {}, "first\n"));
  // A relative link is resolved from the folder that contains it, so ".." leads from Manuscript to
  // the project root.
  fs::create_symlink(fs::path("..") / "Research" / "Real.md", f.root / "Manuscript" / "Linked.md");
  const std::string seen = util_io::content_hash(read_file(f.root / "Research" / "Real.md"));

  auto saved = f.save("Manuscript/Linked.md", OpenProjectFixture::meta(kId, "Real"), "second\n", seen);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  // Replacing the file at the link's own path would turn the link into a regular file and leave
  // Real.md with its old text.
  EXPECT_TRUE(fs::is_symlink(f.root / "Manuscript" / "Linked.md"));
  const std::string text = read_file(f.root / "Research" / "Real.md");
  EXPECT_TRUE(text.ends_with("second\n")) << text;
  EXPECT_EQ(util_io::content_hash(text), *saved);
  // The event names the path the caller used, while the own write is registered under the file
  // that really changed.
  EXPECT_EQ(f.events->events().back().payload["path"], "Manuscript/Linked.md");
  EXPECT_TRUE(fs_watcher::is_own_write(*f.registry.registry, f.root / "Research" / "Real.md", *saved));

  // The link's own name and its target are one document: a save by either sees the other's.
  auto stale = f.save("Research/Real.md", OpenProjectFixture::meta(kId, "Real"), "third\n", seen);
  // `seen` was accepted for the save through the link. That save changed Real.md, so the same hash
  // is now outdated under the target's name too.
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().kind, ErrorKind::conflict);
}

}  // namespace
}  // namespace velmora::command_api
