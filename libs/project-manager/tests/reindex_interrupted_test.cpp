// A file indexed again by the open whose body never reaches the index — the process dies between
// the row and the body, or the body's write fails — must be indexed again by the next open, which
// compares only the row's hash with the file's.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "rebuild_fixture.hpp"

namespace velmora::project_manager {
namespace {

using testing::layout_node;
using testing::ulid;

enum class Interruption { process_dies, write_fails };

// Stops the top-level insert of a searchable body (the full-text triggers of the row's own write
// insert too, and are let through).
int stop_body_insert(void* how, int action, const char* table, const char*, const char*, const char* trigger) {
  if (action != SQLITE_INSERT || table == nullptr || std::strcmp(table, "doc_fts") != 0 || trigger != nullptr) {
    return SQLITE_OK;
  }
  if (*static_cast<Interruption*>(how) == Interruption::process_dies) ::_exit(0);
  return SQLITE_DENY;
}

class ReindexInterruptedTest : public testing::RebuildTest,
                               public ::testing::WithParamInterface<Interruption> {
 protected:
  std::string document(std::string_view body) {
    return "---\nid: " + ulid("A") + "\ntitle: \"Chapter\"\n---\n\n" + std::string(body) + "\n";
  }

  // Indexes Chapter.md as the open does, interrupted at the body as `how` says, on a connection
  // of its own (in a child process when the process is to die).
  void index_interrupted(Interruption how) {
    const LayoutPathMap map = layout_path_map(layout_entries(root()));
    const auto run = [&] {
      auto own = db_index::open_index(dir_ / "index.sqlite");
      if (!own) return false;
      sqlite3_set_authorizer(own->native_handle(), stop_body_insert, &how);
      return index_file(*own, root(), root() / "Chapter.md", map).has_value();
    };
    if (how == Interruption::write_fails) {
      ASSERT_TRUE(run());
      return;
    }
    db_.reset();  // no connection crosses the fork
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)run();
      ::_exit(3);  // the body was written after all
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at the body";
    auto reopened = db_index::open_index(dir_ / "index.sqlite");
    ASSERT_TRUE(reopened) << reopened.error().message();
    db_.emplace(std::move(*reopened));
  }
};

TEST_P(ReindexInterruptedTest, NextOpenIndexesTheFileAgain) {
  save_nodes({layout_node(ulid("A"), project_model::NodeKind::document, "Chapter.md")});
  write("Chapter.md", document("Save 1 of the harbour."));
  ASSERT_TRUE(index_file(db(), root(), root() / "Chapter.md", layout_path_map(layout_entries(root()))));
  ASSERT_EQ(body_of(ulid("A")), "Save 1 of the harbour.\n");

  write("Chapter.md", document("Save 2 of the lamp."));
  const std::string hash = util_io::content_hash(document("Save 2 of the lamp."));
  index_interrupted(GetParam());
  ASSERT_TRUE(at("Chapter.md"));
  EXPECT_EQ(body_of(ulid("A")), "Save 1 of the harbour.\n");
  EXPECT_NE(at("Chapter.md")->content_hash, hash) << "the row claims the file while holding the old body";

  EXPECT_EQ(reindex_changed_files(db(), root()), 1U);
  EXPECT_EQ(body_of(ulid("A")), "Save 2 of the lamp.\n");
  EXPECT_EQ(at("Chapter.md")->content_hash, hash);
  EXPECT_EQ(reindex_changed_files(db(), root()), 0U);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, ReindexInterruptedTest,
                         ::testing::Values(Interruption::process_dies, Interruption::write_fails),
                         [](const auto& info) {
                           return info.param == Interruption::process_dies ? "ProcessDies" : "WriteFails";
                         });

}  // namespace
}  // namespace velmora::project_manager
