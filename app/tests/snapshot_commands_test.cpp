/*
 * Takes a real project with one document through the life of its snapshots, with each step a
 * command sent to the dispatcher. A save returns the hash of the stored file, and that hash links
 * the steps: it is the expected hash of the next save, the content_hash of a snapshot and the
 * reply of a restore. Snapshots pile up during the first test, so its later counts depend on every
 * earlier step. The second test pins the error replies, with and without an open project.
 */
#include <gtest/gtest.h>

#include <thread>

#include "test_app.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::read_file;

// Starts each test with an open project holding one document, "Scene". The base class is built
// first, so root can use its folder and the constructor can already send commands. The checks are
// EXPECT because ASSERT cannot be used in a constructor.
struct SnapshotApp : TestApp {
  fs::path root = dir.path() / "Novel.velmora";
  std::string ulid, path;
  SnapshotApp() {
    Reply created = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}});
    EXPECT_TRUE(created.ok) << created.value.dump();
    Reply doc = call("create_node", {{"args", {{"kind", "document"}, {"title", "Scene"}}}});
    EXPECT_TRUE(doc.ok) << doc.value.dump();
    ulid = doc.value["ulid"];
    path = doc.value["disk_path"];
  }
  // Saves body over the text whose hash is expected and returns the new hash, to be passed to the
  // next save. A refused save records a failure and gives an empty string, since reading a string
  // out of an error object would throw.
  std::string type(const std::string& body, const std::string& expected) {
    Reply saved = call("write_document_cmd", Json{{"args",
                                                   {{"path", path},
                                                    {"meta", {{"id", ulid}, {"title", "Scene"}}},
                                                    {"body", body},
                                                    {"expected_hash", expected}}}});
    EXPECT_TRUE(saved.ok) << saved.value.dump();
    return saved.value.is_string() ? saved.value.get<std::string>() : std::string();
  }
  // Hashes the whole file, not just the body, which is the form of hash that saving and restoring
  // answer with.
  std::string hash_on_disk() { return util_io::content_hash(read_file(root / path)); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& e : events->events()) names.push_back(e.name);
    return names;
  }
};

TEST(SnapshotCommands, type_take_change_compare_and_restore_through_the_dispatcher) {
  SnapshotApp t;
  const std::string first = t.type("The grey harbour.\n", t.hash_on_disk());

  // The save's automatic snapshot arrives from the blocking pool.
  Reply listed;
  // Waits about two seconds at most (200 tries, 10 ms apart). Going on sooner would leave the
  // total of four further down to chance. If nothing arrives, the last reply fails the size check
  // after the loop.
  for (int i = 0; i < 200; ++i) {
    listed = t.call("list_snapshots_cmd", {{"ulid", t.ulid}});
    if (listed.ok && !listed.value.empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(listed.value.size(), 1u) << listed.value.dump();
  EXPECT_EQ(listed.value[0]["kind"], "auto");

  // An empty label is kept as "", while a label left out comes back as null, as the unlabelled
  // snapshot shows.
  Reply taken = t.call("create_snapshot_cmd", {{"ulid", t.ulid}, {"label", ""}});
  ASSERT_TRUE(taken.ok) << taken.value.dump();
  const std::string id = taken.value["id"];
  // The id and the time differ on each run, so they are copied from the reply. The other fields
  // are fixed: content_hash is the hash the save returned, and the three words are those of "The
  // grey harbour.", so the title is not counted.
  EXPECT_EQ(taken.value.dump(), (Json{{"id", id},
                                      {"node_ulid", t.ulid},
                                      {"taken_at", taken.value["taken_at"]},
                                      {"kind", "manual"},
                                      {"label", ""},
                                      {"content_hash", first},
                                      {"word_count", 3}})
                                    .dump());
  EXPECT_EQ(t.events->events().back().name, "mascot-trigger");
  EXPECT_EQ(t.events->events().back().payload.dump(), R"({"kind":"snapshot_saved","payload":null})");
  Reply unlabelled = t.call("create_snapshot_cmd", {{"ulid", t.ulid}});
  ASSERT_TRUE(unlabelled.ok);
  EXPECT_TRUE(unlabelled.value["label"].is_null());

  // The document now differs from the snapshot by one word, which gives the comparison and the
  // restore something to show.
  t.type("The blue harbour.\n", first);
  Reply text = t.call("get_snapshot_cmd", {{"snapshotId", id}});
  ASSERT_TRUE(text.ok);
  EXPECT_EQ(util_io::content_hash(text.value.get<std::string>()), first);

  Reply compared = t.call("compare_snapshot_to_current_cmd", {{"snapshotId", id}, {"ulid", t.ulid}});
  ASSERT_TRUE(compared.ok) << compared.value.dump();
  const std::string ops = compared.value.dump();
  // The snapshot is the old side and the current file the new one. Words carry their trailing
  // space, hence "grey " and "blue ". Only this stretch is matched, as other text of the file may
  // surround it.
  EXPECT_NE(ops.find(R"({"op":"delete","text":"grey "},{"op":"insert","text":"blue "},{"op":"equal","text":"harbour.\n"})"),
            std::string::npos)
      << ops;
  Reply same = t.call("diff_snapshots_cmd", {{"snapshotIdA", id}, {"snapshotIdB", id}});
  ASSERT_TRUE(same.ok);
  for (const Json& op : same.value["ops"]) EXPECT_EQ(op["op"], "equal");

  // Counting first lets the check below prove that the restore sends exactly one event, and no
  // extra one for rewriting the file.
  const std::size_t before = t.events->events().size();
  Reply restored = t.call("restore_snapshot_cmd", {{"snapshotId", id}, {"ulid", t.ulid}});
  ASSERT_TRUE(restored.ok) << restored.value.dump();
  EXPECT_EQ(restored.value, Json(t.hash_on_disk()));
  Reply read = t.call("read_document_cmd", Json{{"path", t.path}});
  EXPECT_EQ(read.value["body"], "The grey harbour.\n");
  ASSERT_EQ(t.events->events().size(), before + 1);  // only snapshot_restored
  EXPECT_EQ(t.events->events().back().name, "snapshot_restored");
  EXPECT_EQ(t.events->events().back().payload, restored.value);

  listed = t.call("list_snapshots_cmd", {{"ulid", t.ulid}});
  // Four are the automatic one of the first save, two manual ones and the copy made before the
  // restore. The second save has added none.
  ASSERT_EQ(listed.value.size(), 4u) << listed.value.dump();
  std::size_t pre_rollback = 0;
  for (const Json& s : listed.value) pre_rollback += s["kind"] == "pre-rollback";
  EXPECT_EQ(pre_rollback, 1u);

  Reply deleted = t.call("delete_snapshot_cmd", {{"snapshotId", id}});
  ASSERT_TRUE(deleted.ok);
  EXPECT_TRUE(deleted.value.is_null());
  EXPECT_EQ(t.call("list_snapshots_cmd", {{"ulid", t.ulid}}).value.size(), 3u);
}

TEST(SnapshotCommands, failures_answer_their_exact_errors) {
  SnapshotApp t;
  struct Case {
    std::string name;
    Json args;
    std::string reply;
  };
  // Where both ids are unknown, the reply shows which is looked up first: comparing reports the
  // snapshot, restoring reports the node.
  const std::vector<Case> cases = {
      {"delete_snapshot_cmd", {{"snapshotId", "gone"}}, R"({"kind":"io","message":"snapshot not found: gone"})"},
      {"get_snapshot_cmd", {{"snapshotId", "gone"}}, R"({"kind":"io","message":"snapshot not found: gone"})"},
      {"diff_snapshots_cmd", {{"snapshotIdA", "a"}, {"snapshotIdB", "b"}},
       R"({"kind":"io","message":"snapshot not found: a"})"},
      {"compare_snapshot_to_current_cmd", {{"snapshotId", "gone"}, {"ulid", "NOPE"}},
       R"({"kind":"io","message":"snapshot not found: gone"})"},
      {"create_snapshot_cmd", {{"ulid", "NOPE"}}, R"({"kind":"not_found","message":"Node not found: NOPE"})"},
      {"restore_snapshot_cmd", {{"snapshotId", "gone"}, {"ulid", "NOPE"}},
       R"({"kind":"not_found","message":"Node not found: NOPE"})"},
      {"restore_snapshot_cmd", {{"snapshotId", "gone"}, {"ulid", t.ulid}},
       R"({"kind":"io","message":"snapshot not found: gone"})"},
  };
  for (const Case& c : cases) {
    Reply r = t.call(c.name, c.args);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.value.dump(), c.reply) << c.name;
  }
  // Nothing was stored along the way. The restore that named a real document failed before it made
  // a pre-rollback copy.
  EXPECT_EQ(t.call("list_snapshots_cmd", {{"ulid", t.ulid}}).value, Json::array());

  TestApp closed;
  Reply none = closed.call("list_snapshots_cmd", {{"ulid", "X"}});
  EXPECT_EQ(none.value.dump(), R"({"kind":"internal","message":"No project open"})");
  // The missing ulid is reported ahead of the closed project: arguments are read before the
  // command runs.
  Reply missing = closed.call("create_snapshot_cmd", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.value.is_object()) << missing.value.dump();  // the dispatcher's plain text
}

}  // namespace
}  // namespace velmora::app
