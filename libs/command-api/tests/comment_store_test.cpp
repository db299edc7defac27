// Comment stores under .velmora/comments: the commands' effects checked on the file itself.
#include <gtest/gtest.h>

#include <thread>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/comments.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// These are the exact bytes of a saved store, including key order, indentation and no final
// newline. Other tests edit a copy of this text to get the file they expect, so a change in layout
// also breaks their searches.
constexpr const char* kOneComment = R"({
  "comments": [
    {
      "id": "c1",
      "node_ulid": "N1",
      "quote": "the grey sea",
      "resolved": false,
      "orphaned": false,
      "thread": [
        {
          "author": "Ana",
          "text": "Too bleak?",
          "at": "2024-05-01T10:00:00Z"
        }
      ]
    }
  ]
})";

// "The Salt Road", open in the binder state the way an open leaves it.
class SaltRoad : public ::testing::Test {
 protected:
  // Only the root folder is made. The .velmora folder is left out so that tests can tell which
  // commands create it.
  void SetUp() override {
    root = dir.path() / "Salt Road";
    fs::create_directories(root);
    OpenBinder open;
    open.root = root;
    *binder.project.lock_ignoring_poison() = std::move(open);
  }
  fs::path store(const std::string& node = "N1") const { return root / ".velmora" / "comments" / (node + ".json"); }
  // The defaults match kOneComment field for field, so creating this comment in an empty store
  // must produce exactly that text.
  NewComment first(std::string id = "c1") const {
    return NewComment{"N1", std::move(id), "the grey sea", "Too bleak?", "Ana", "2024-05-01T10:00:00Z"};
  }

  // Members are destroyed in reverse order, so the binder is gone before the temporary folder.
  TempDir dir;
  fs::path root;
  BinderState binder;
};

TEST_F(SaltRoad, create_reply_resolve_orphan_and_delete_rewrite_the_file_each_time) {
  // Here this call is the listing command: it returns the store of one node, and a missing file
  // reads as an empty store, not as an error.
  auto listed = with_project_root(binder, "N1");
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->comments.empty());
  EXPECT_FALSE(fs::exists(root / ".velmora")) << "listing creates nothing";

  auto created = create_comment(binder, first());
  ASSERT_TRUE(created.has_value()) << created.error().message;
  EXPECT_EQ(read_file(store()), kOneComment);
  EXPECT_EQ(comment_to_json(*created).dump(),
            R"({"id":"c1","node_ulid":"N1","quote":"the grey sea","resolved":false,"orphaned":false,)"
            R"("thread":[{"author":"Ana","text":"Too bleak?","at":"2024-05-01T10:00:00Z"}]})");

  auto replied = add_comment_reply(binder, "N1", "c1", "Keep it.", "Ben", "2024-05-02T08:30:00Z");
  ASSERT_TRUE(replied.has_value());
  ASSERT_EQ(replied->thread.size(), 2u);
  // The text begins with a comma and ends with the closing bracket because it takes the place of
  // the thread's own closing bracket.
  const std::string reply_entry = R"(,
        {
          "author": "Ben",
          "text": "Keep it.",
          "at": "2024-05-02T08:30:00Z"
        }
      ])";
  std::string expected = kOneComment;
  // The 8 characters are a newline, six spaces and the bracket. The first match is the end of the
  // thread, since the outer comments array closes with only two spaces.
  expected.replace(expected.find("\n      ]"), 8, reply_entry);
  EXPECT_EQ(read_file(store()), expected);

  auto resolved = resolve_comment(binder, "N1", "c1", true);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_TRUE(resolved->resolved);
  // The 17 characters are the quoted key (10), colon and space (2) and false (5); orphaned has the
  // same length. The edits pile up in one string, so each check also proves that earlier changes
  // are still in the file.
  expected.replace(expected.find("\"resolved\": false"), 17, "\"resolved\": true");
  EXPECT_EQ(read_file(store()), expected);

  ASSERT_TRUE(set_comment_orphaned(binder, "N1", "c1", true).has_value());
  expected.replace(expected.find("\"orphaned\": false"), 17, "\"orphaned\": true");
  EXPECT_EQ(read_file(store()), expected);

  // The flag is set to the value passed, not toggled, and reopening keeps the reply.
  auto reopened = resolve_comment(binder, "N1", "c1", false);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_FALSE(reopened->resolved);
  EXPECT_EQ(reopened->thread.size(), 2u);

  ASSERT_TRUE(delete_comment(binder, "N1", "c1").has_value());
  // Deleting the last comment removes the file instead of leaving an empty list, but the folder
  // stays.
  EXPECT_FALSE(fs::exists(store()));
  EXPECT_TRUE(fs::is_directory(root / ".velmora" / "comments"));
  EXPECT_TRUE(with_project_root(binder, "N1")->comments.empty());
}

TEST_F(SaltRoad, a_repeated_id_is_stored_twice_acted_on_first_and_deleted_together) {
  ASSERT_TRUE(create_comment(binder, first()).has_value());
  NewComment second = first();
  second.quote = "the road";
  // Creation does not reject an id already in use. The reply then reaches only the first match,
  // giving threads of 2 and 1 entries.
  ASSERT_TRUE(create_comment(binder, second).has_value());
  ASSERT_TRUE(add_comment_reply(binder, "N1", "c1", "First only.", "Ben", "t").has_value());
  auto store_now = with_project_root(binder, "N1");
  ASSERT_EQ(store_now->comments.size(), 2u);
  EXPECT_EQ(store_now->comments[0].thread.size(), 2u);
  EXPECT_EQ(store_now->comments[1].thread.size(), 1u);
  // One delete removes both comments with the id, which empties the store and so removes its file.
  ASSERT_TRUE(delete_comment(binder, "N1", "c1").has_value());
  EXPECT_FALSE(fs::exists(store()));
}

TEST_F(SaltRoad, an_unknown_comment_is_not_found_and_the_file_stays) {
  ASSERT_TRUE(create_comment(binder, first()).has_value());
  const CommandError missing = CommandError::not_found("Comment not found: zz");
  EXPECT_EQ(add_comment_reply(binder, "N1", "zz", "x", "y", "z").error(), missing);
  EXPECT_EQ(resolve_comment(binder, "N1", "zz", true).error(), missing);
  EXPECT_EQ(set_comment_orphaned(binder, "N1", "zz", true).error(), missing);
  EXPECT_EQ(delete_comment(binder, "N1", "zz").error(), missing);
  // Comparing the bytes after all four failures shows that none of them altered the stored
  // comment.
  EXPECT_EQ(read_file(store()), kOneComment);
}

TEST_F(SaltRoad, a_store_that_fails_strict_reading_fails_every_command_and_is_never_replaced) {
  // In order: no JSON at all, no comments key, a comment without orphaned, a repeated key, a
  // number as id, and text after the closing brace.
  const std::string broken[] = {
      "not json",
      R"({"notes": []})",
      R"({"comments": [{"id": "c1", "node_ulid": "N1", "quote": "q", "resolved": false, "thread": []}]})",
      R"({"comments": [], "comments": []})",
      R"({"comments": [{"id": 7, "node_ulid": "N1", "quote": "q", "resolved": false, "orphaned": false, "thread": []}]})",
      R"({"comments": []} x)",
  };
  for (const std::string& bytes : broken) {
    write_file(store(), bytes);
    const auto is_json_error = [&](const CommandError& e) {
      EXPECT_EQ(e.kind, ErrorKind::io) << bytes;
      EXPECT_TRUE(e.message.starts_with("JSON error: ")) << bytes << " → " << e.message;
    };
    is_json_error(with_project_root(binder, "N1").error());
    // Creating must fail too: if an unreadable store were taken as empty, the save would wipe out
    // the comments already in it.
    is_json_error(create_comment(binder, first()).error());
    is_json_error(add_comment_reply(binder, "N1", "c1", "x", "y", "z").error());
    is_json_error(resolve_comment(binder, "N1", "c1", true).error());
    is_json_error(set_comment_orphaned(binder, "N1", "c1", true).error());
    is_json_error(delete_comment(binder, "N1", "c1").error());
    EXPECT_EQ(read_file(store()), bytes);
  }
}

TEST_F(SaltRoad, unknown_keys_are_read_and_dropped_at_the_next_save) {
  std::string with_extra = kOneComment;
  // A replace of length 0 inserts before the match, so removing the two extra keys gives back
  // kOneComment exactly.
  with_extra.replace(with_extra.find("\"quote\""), 0, "\"colour\": \"red\",\n      ");
  with_extra.replace(with_extra.find("\"comments\""), 0, "\"version\": 2, ");
  write_file(store(), with_extra);
  EXPECT_EQ(with_project_root(binder, "N1")->comments.size(), 1u);
  // The comment is already unresolved, so no known field changes. The file is still written again,
  // and that is what drops the extra keys.
  ASSERT_TRUE(resolve_comment(binder, "N1", "c1", false).has_value());
  EXPECT_EQ(read_file(store()), kOneComment);
}

TEST_F(SaltRoad, texts_survive_a_save_and_load_unchanged) {
  NewComment odd = first();
  // The literal is split after \xB1 because a hex escape takes in every hex digit that follows,
  // and the a of "and" would be read as one.
  odd.quote = "she said \"no\" \\ then\nleft\ttwice \xC3\xB1" "and\xE2\x80\xA6 \x01";
  odd.text = "\xF0\x9F\x8C\x8A wave / slash";
  ASSERT_TRUE(create_comment(binder, odd).has_value());
  const auto loaded = with_project_root(binder, "N1");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  EXPECT_EQ(loaded->comments.at(0).quote, odd.quote);
  EXPECT_EQ(loaded->comments.at(0).thread.at(0).text, odd.text);
  const std::string file = read_file(store());
  EXPECT_NE(file.find(R"("she said \"no\" \\ then\nleft\ttwice )" "\xC3\xB1" "and\xE2\x80\xA6" R"( \u0001")"),
            std::string::npos)
      << file;
}

TEST_F(SaltRoad, node_ids_that_could_leave_the_comments_folder_are_refused) {
  // The explicit length 3 keeps the NUL inside the string; without it the text would end after the
  // a.
  const std::string hostile[] = {"", ".", "..", "../project", "../../etc/passwd", ".hidden", "a/b",
                                 "a\\b", std::string("a\0b", 3), "/etc/passwd"};
  for (const std::string& id : hostile) {
    NewComment c = first();
    c.node_ulid = id;
    const auto refused = [&](const CommandError& e) {
      EXPECT_EQ(e.kind, ErrorKind::invalid_input) << id;
      EXPECT_TRUE(e.message.starts_with("Invalid node id for comments: ")) << e.message;
    };
    refused(create_comment(binder, c).error());
    refused(with_project_root(binder, id).error());
    refused(add_comment_reply(binder, id, "c1", "x", "y", "z").error());
    refused(delete_comment(binder, id, "c1").error());
  }
  // The id becomes part of a path, so ../project would name project.json one level above the
  // comments folder. The check must come before any folder is made, hence no .velmora at all.
  EXPECT_FALSE(fs::exists(root / ".velmora"));
  EXPECT_FALSE(fs::exists(root / "project.json"));
  EXPECT_FALSE(fs::exists(dir.path() / "project.json"));

  // Any other text names a file inside the folder.
  for (const std::string id : {"chapter one", "\xC3\xBC" "ber", "a..b", "01J-x.y"}) {
    // Two dots are fine inside a name such as a..b, as it neither starts with a dot nor contains a
    // separator. Spaces and non-ASCII letters are accepted too.
    NewComment c = first();
    c.node_ulid = id;
    ASSERT_TRUE(create_comment(binder, c).has_value()) << id;
    EXPECT_TRUE(fs::exists(store(id))) << id;
  }
}

TEST_F(SaltRoad, concurrent_replies_to_one_document_all_survive) {
  ASSERT_TRUE(create_comment(binder, first()).has_value());
  constexpr int kThreads = 8, kReplies = 20;
  {
    // A jthread joins when destroyed, so the end of this block waits for all writers before the
    // store is read.
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop goes on changing it while the
      // threads run.
      writers.emplace_back([&, t] {
        for (int r = 0; r < kReplies; ++r) {
          // A reply reads the store, adds an entry and writes the file again. If two of these
          // overlapped, the later save would lose the other's reply.
          auto done = add_comment_reply(binder, "N1", "c1", std::to_string(t) + "/" + std::to_string(r), "w", "t");
          EXPECT_TRUE(done.has_value());
        }
      });
    }
  }
  const auto loaded = with_project_root(binder, "N1");
  ASSERT_TRUE(loaded.has_value());
  // The opening entry plus 8 × 20 replies makes 161.
  EXPECT_EQ(loaded->comments.at(0).thread.size(), 1u + kThreads * kReplies);
  for (const auto& entry : fs::directory_iterator(root / ".velmora" / "comments")) {
    EXPECT_EQ(entry.path().filename(), "N1.json") << "no temporary file left behind";
  }
}

TEST_F(SaltRoad, every_command_needs_an_open_project) {
  // This state never had a project put into it, unlike the fixture's binder, so every command must
  // stop with the same error.
  BinderState closed;
  const CommandError none = no_project_open();
  EXPECT_EQ(with_project_root(closed, "N1").error(), none);
  EXPECT_EQ(create_comment(closed, first()).error(), none);
  EXPECT_EQ(add_comment_reply(closed, "N1", "c1", "x", "y", "z").error(), none);
  EXPECT_EQ(resolve_comment(closed, "N1", "c1", true).error(), none);
  EXPECT_EQ(set_comment_orphaned(closed, "N1", "c1", true).error(), none);
  EXPECT_EQ(delete_comment(closed, "N1", "c1").error(), none);
}

}  // namespace
}  // namespace velmora::command_api
