/*
 * Takes one comment thread from creation through reply, resolving, orphaning and deletion by way
 * of the dispatcher, checking the replies, the refusals and the file the thread is kept in.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/states.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
namespace fs = std::filesystem;

TEST(CommentCommands, a_thread_through_the_dispatcher_with_compact_replies) {
  TestApp t;
  const fs::path root = t.dir.path() / "Harbour";
  fs::create_directories(root);
  const Json create = {{"nodeUlid", "N1"}, {"commentId", "c1"}, {"quote", "grey"}, {"text", "Too bleak?"},
                       {"author", "Ana"}, {"at", "2024-05-01T10:00:00Z"}};
  // The same arguments succeed further down, so this refusal can come from nothing but the missing
  // project.
  Reply closed = t.call("create_comment_cmd", create);
  ASSERT_FALSE(closed.ok);
  EXPECT_EQ(closed.value["message"], "No project open");

  command_api::OpenBinder open;
  // The root folder is all that is filled in; these commands work without a title or an opened
  // index.
  open.root = root;
  *t.app->state<BinderState>().project.lock_ignoring_poison() = std::move(open);
  Reply created = t.call("create_comment_cmd", create);
  ASSERT_TRUE(created.ok) << created.value.dump();
  // The first text becomes the opening entry of the thread, with the time exactly as the caller
  // gave it.
  EXPECT_EQ(created.value.dump(),
            R"({"id":"c1","node_ulid":"N1","quote":"grey","resolved":false,"orphaned":false,)"
            R"("thread":[{"author":"Ana","text":"Too bleak?","at":"2024-05-01T10:00:00Z"}]})");

  Reply replied = t.call("add_comment_reply_cmd", {{"nodeUlid", "N1"}, {"commentId", "c1"}, {"text", "No."},
                                                   {"author", "Ben"}, {"at", "2024-05-02T00:00:00Z"}});
  ASSERT_TRUE(replied.ok);
  EXPECT_EQ(replied.value["thread"].size(), 2u);
  EXPECT_TRUE(t.call("resolve_comment_cmd", {{"nodeUlid", "N1"}, {"commentId", "c1"}, {"resolved", true}})
                  .value["resolved"]);
  Reply orphaned = t.call("set_comment_orphaned_cmd", {{"nodeUlid", "N1"}, {"commentId", "c1"}, {"orphaned", true}});
  ASSERT_TRUE(orphaned.ok);
  EXPECT_TRUE(orphaned.value.is_null());
  Reply listed = t.call("list_comments_cmd", {{"nodeUlid", "N1"}});
  ASSERT_TRUE(listed.ok);
  EXPECT_TRUE(listed.value[0]["orphaned"]);

  Reply missing = t.call("delete_comment_cmd", {{"nodeUlid", "N1"}, {"commentId", "zz"}});
  EXPECT_EQ(missing.value.dump(), R"({"kind":"not_found","message":"Comment not found: zz"})");
  // The node's id becomes a file name, as N1.json below shows, so an id that would climb out of
  // the comments folder is refused as invalid input.
  Reply hostile = t.call("list_comments_cmd", {{"nodeUlid", "../../outside"}});
  ASSERT_FALSE(hostile.ok);
  EXPECT_EQ(hostile.value["kind"], "invalid_input");

  Reply deleted = t.call("delete_comment_cmd", {{"nodeUlid", "N1"}, {"commentId", "c1"}});
  ASSERT_TRUE(deleted.ok);
  // Deleting the last comment of a node removes its file, and listing that node afterwards gives
  // an empty array instead of an error.
  EXPECT_FALSE(fs::exists(root / ".velmora" / "comments" / "N1.json"));
  EXPECT_EQ(t.call("list_comments_cmd", {{"nodeUlid", "N1"}}).value, Json::array());
}

}  // namespace
}  // namespace velmora::app
