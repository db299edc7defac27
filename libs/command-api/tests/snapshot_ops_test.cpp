/*
 * Runs the snapshot commands against a real project folder, snapshot store and index, and checks
 * what they leave in the files, the index rows and the emitted events. A test saves text through
 * the fixture, passing on the hash the previous save returned, then takes, compares, restores or
 * deletes snapshots of that one document. Automatic snapshots only queue up as tasks, so the store
 * holds none until a test runs them. Index rows are written behind the commands and are read
 * through a handle that first applies what is waiting. Two tests hold a lock, on the document or
 * on the index, to see that commands and row writes wait for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "document_fixture.hpp"
#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/document_locks.hpp"
#include "velmora/command-api/snapshot_ops.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/snapshot-service/snapshot.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
namespace ss = snapshot_service;

using testing::document_text;
using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

// The binder node, the document's metadata and the index row are tied together by this id; the
// commands find the file through it.
constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";

// The open project with the real snapshot store; automatic snapshot tasks wait in `queued`
// until the test runs them, as the blocking pool would later.
struct StoreFixture : OpenProjectFixture {
  // Tasks land here through the callback handed to the snapshot service, and stay until run_queued
  // runs them or a test clears them.
  std::vector<std::function<void()>> queued;
  fs::path file = root / "Scene.md";

  // The callback keeps a pointer to this fixture, so the fixture must stay where it was built. The
  // node has to be in the binder because the snapshot commands answer "Node not found" for an id
  // that is not there.
  StoreFixture() {
    services.snapshots = store_snapshot_service([this](std::function<void()> task) { queued.push_back(std::move(task)); });
    binder_model::BinderNode node;
    node.ulid = kId;
    node.title = "Scene";
    EXPECT_TRUE(binder_model::insert_node(**binder.project.lock_ignoring_poison(), node));
  }
  // The second argument is the hash the file is expected to have, empty for the first save. The
  // result is the new hash, to be passed to the next save; after a failed save it is empty and the
  // failure is already recorded.
  std::string save_body(const std::string& body, const std::string& expected) {
    auto saved = save("Scene.md", meta(kId, "Scene"), body, expected);
    EXPECT_TRUE(saved) << saved.error().message;
    return saved ? *saved : std::string();
  }
  // The list is moved out before the tasks run, so a task that queues another does not change the
  // vector being walked. A moved-from vector has no guaranteed content, hence the clear.
  void run_queued() {
    auto tasks = std::move(queued);
    queued.clear();
    for (auto& task : tasks) task();
  }
  std::vector<ss::SnapshotEntry> listed() { return ss::list_node_snapshots(root, kId); }
  // The index's searchable body and stored hash of the document, queued writes applied.
  std::pair<std::string, std::string> indexed() {
    // The handle is kept in a variable so that it lives through the query. The join needs both a
    // full-text row and a node row, and anything but exactly one match, a duplicate included,
    // comes back as the marker text, which matches no expected body.
    auto held = db();
    auto rows = db_index::query_rows(
        *held, "SELECT f.body, n.content_hash FROM doc_fts f JOIN node n ON n.ulid = f.ulid WHERE f.ulid = ?1",
        {std::string(kId)},
        [](const db_index::Row& row) -> std::expected<std::pair<std::string, std::string>, db_index::DbError> {
          auto body = row.text(0);
          if (!body) return std::unexpected(body.error());
          auto hash = row.text(1);
          if (!hash) return std::unexpected(hash.error());
          return std::pair(std::move(*body), std::move(*hash));
        });
    return rows && rows->size() == 1 ? rows->front() : std::pair<std::string, std::string>("<no single row>", "");
  }
  // The condition is pasted into the SQL, so it must be a valid expression; the default 1 is true
  // for all rows. COUNT yields a row even for an empty table, so -1 means the query failed and
  // cannot be mistaken for zero snapshots.
  std::int64_t index_rows(const std::string& where = "1") {
    auto held = db();
    auto rows = db_index::query_rows(*held, "SELECT COUNT(*) FROM snapshot WHERE " + where, {},
                                     [](const db_index::Row& row) { return row.integer(0); });
    return rows && !rows->empty() ? (*rows)[0] : -1;
  }
};

TEST(SnapshotOps, changed_saves_start_automatic_snapshots_off_the_reply_at_most_one_per_600_seconds) {
  StoreFixture f;
  std::string hash = f.save_body("One.\n", "");
  ASSERT_EQ(f.queued.size(), 1u);
  EXPECT_TRUE(f.listed().empty());  // the save answered before its snapshot was taken
  f.run_queued();
  ASSERT_EQ(f.listed().size(), 1u);
  EXPECT_EQ(f.listed()[0].kind, ss::SnapshotKind::automatic);
  EXPECT_EQ(f.listed()[0].label, std::nullopt);
  // A snapshot is the whole file byte for byte, front matter included, not just the body.
  EXPECT_EQ(*ss::read_snapshot(f.root, f.listed()[0].id), read_file(f.file));

  // The 600 seconds run from the save that started a snapshot. At 599 a changed save starts none,
  // and it does not restart the wait: one second later the next changed save starts one. The
  // passing of time alone queues nothing.
  f.clock->advance(std::chrono::seconds(599));
  hash = f.save_body("Two.\n", hash);
  EXPECT_TRUE(f.queued.empty());
  hash = f.save_body("Two.\n", hash);  // unchanged: nothing, and the time stays
  f.clock->advance(std::chrono::seconds(1));
  EXPECT_TRUE(f.queued.empty());
  hash = f.save_body("Three.\n", hash);
  ASSERT_EQ(f.queued.size(), 1u);
  f.run_queued();
  EXPECT_EQ(f.listed().size(), 2u);
  EXPECT_EQ(f.index_rows(), 0);  // automatic snapshots are never indexed
}

// The cached base, the file on disk and the saved text form a three-way merge. Theirs changes the
// third paragraph and ours the first, so the merge itself has no conflict; only the snapshots
// stand in its way.
TEST(SnapshotOps, a_clean_merge_is_not_written_when_its_snapshots_cannot_be_taken) {
  StoreFixture f;
  const document_io::RevisionVector base_rev{{"QRSTVWXY", 1}}, their_rev{{"QRSTVWXY", 2}};
  const std::string base = document_text(kId, "Scene", base_rev, "Para one.\n\nPara two.\n\nPara three.\n");
  write_file(*project_manager::sync_base_doc_path(f.cache, kId), base);
  write_file(f.file, document_text(kId, "Scene", their_rev, "Para one.\n\nPara two.\n\nPara three, theirs.\n"));
  const std::string on_disk = read_file(f.file);
  // No snapshot can be written: a file stands where the snapshots folder would be.
  write_file(project_manager::snapshots_dir(f.root), "blocked");

  // The caller names the base's hash while the disk already holds the other side's text, and that
  // mismatch is what leads the save to a merge.
  auto answer = f.save("Scene.md", f.meta(kId, "Scene"), "Para one, ours.\n\nPara two.\n\nPara three.\n",
                       util_io::content_hash(base));
  ASSERT_FALSE(answer);
  // The failed snapshot shows up as an ordinary conflict carrying the expected and the actual
  // hash. The file and the cached base must both be untouched, so that a later save can still
  // merge from the same base.
  EXPECT_EQ(answer.error().kind, ErrorKind::conflict);
  EXPECT_EQ(serialize_command_error(answer.error())["details"].dump(),
            (Json{{"expected", util_io::content_hash(base)}, {"actual", util_io::content_hash(on_disk)}}).dump());
  EXPECT_EQ(read_file(f.file), on_disk);
  EXPECT_EQ(read_file(*project_manager::sync_base_doc_path(f.cache, kId)), base);
}

TEST(SnapshotOps, take_compare_restore_and_delete_keep_the_index_and_emit_their_notices) {
  StoreFixture f;
  const std::string first = f.save_body("The grey harbour.\n", "");
  // Drops the automatic snapshot queued by the save, so the store holds only what the commands
  // below put there.
  f.queued.clear();
  auto taken = create_snapshot(f.events.get(), kId, std::string("First draft"), f.binder, f.search);
  ASSERT_TRUE(taken) << taken.error().message;
  EXPECT_EQ(taken->kind, ss::SnapshotKind::manual);
  EXPECT_EQ(f.index_rows("label = 'First draft' AND kind = 'manual'"), 1);
  EXPECT_EQ(f.events->events().back().name, "mascot-trigger");
  EXPECT_EQ(f.events->events().back().payload.dump(), R"({"kind":"snapshot_saved","payload":null})");
  // The word count covers the body alone: "The grey harbour." is 3, with nothing added for the
  // front matter.
  Json info = snapshot_info_to_json(*taken);
  EXPECT_EQ(info.dump(), (Json{{"id", taken->id},
                               {"node_ulid", kId},
                               {"taken_at", taken->taken_at},
                               {"kind", "manual"},
                               {"label", "First draft"},
                               {"content_hash", taken->content_hash},
                               {"word_count", 3}})
                             .dump());

  f.save_body("The blue harbour.\n", first);
  auto diff = compare_snapshot_to_current(taken->id, kId, f.binder);
  ASSERT_TRUE(diff);
  std::string changes;
  // Joins only the changed pieces. Front matter precedes the body in the file, so its changes come
  // first and the check looks at the end of the string.
  for (const auto& op : diff->ops) {
    if (op.kind != ss::TextOp::Kind::equal) changes += std::string(ss::text_op_name(op.kind)) + ":" + op.text;
  }
  // The revision stamp in the front matter changed too.
  EXPECT_TRUE(changes.ends_with("delete:grey insert:blue ")) << changes;
  // A snapshot compared with itself must contain no insertion.
  EXPECT_EQ(text_diff_to_json(*diff_snapshots(taken->id, taken->id, f.binder)).dump().find("insert"),
            std::string::npos);

  // Counted beforehand so that the restore is shown to emit exactly one event.
  const std::size_t events_before = f.events->events().size();
  auto restored = restore_snapshot(taken->id, kId, f.binder, f.registry, f.search, f.events.get());
  ASSERT_TRUE(restored) << restored.error().message;
  // The returned hash is that of the file as it now stands on disk. The same value is the event's
  // payload and the key under which the write is registered as the application's own, so the
  // watcher can tell it from an outside change.
  EXPECT_EQ(*restored, util_io::content_hash(read_file(f.file)));
  EXPECT_EQ(document_io::read_document(f.file)->body, "The grey harbour.\n");
  ASSERT_EQ(f.events->events().size(), events_before + 1);
  EXPECT_EQ(f.events->events().back().name, "snapshot_restored");
  EXPECT_EQ(f.events->events().back().payload, Json(*restored));
  EXPECT_TRUE(fs_watcher::is_own_write(*f.registry.registry, f.file, *restored));
  // The text that the restore replaced was itself kept as a snapshot and indexed, so a restore can
  // be undone.
  EXPECT_EQ(f.index_rows("kind = 'pre-rollback' AND label LIKE 'Before rollback to %'"), 1);

  // Deleting removes the index row along with the snapshot, and a second delete is an error, not a
  // silent success.
  ASSERT_TRUE(delete_snapshot(taken->id, f.binder, f.search));
  EXPECT_EQ(f.index_rows("id = '" + taken->id + "'"), 0);
  EXPECT_EQ(delete_snapshot(taken->id, f.binder, f.search).error(),
            CommandError::io("snapshot not found: " + taken->id));
}

TEST(SnapshotOps, a_restore_waits_while_another_writer_holds_its_document) {
  StoreFixture f;
  const std::string first = f.save_body("The grey harbour.\n", "");
  auto taken = create_snapshot(nullptr, kId, std::nullopt, f.binder, f.search);
  ASSERT_TRUE(taken) << taken.error().message;
  const std::string second = f.save_body("The blue harbour.\n", first);

  // The key is derived from the file's path, and the restore must arrive at the same key for the
  // two to exclude each other.
  auto writer = document_locks().lock(document_lock_key(f.file));
  // The restore needs its own thread, since this one holds the lock it waits for. These checks use
  // EXPECT because an early return would destroy the future first, which waits for the restore,
  // while the lock is still held, and the test would hang.
  auto restore = std::async(std::launch::async, [&] {
    return restore_snapshot(taken->id, kId, f.binder, f.registry, f.search, nullptr);
  });
  // While the other writer holds the document, the restore has neither read nor written it.
  EXPECT_EQ(restore.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_EQ(util_io::content_hash(read_file(f.file)), second);
  // Must come before get(), which would otherwise wait for a restore that cannot start.
  writer.release();
  auto restored = restore.get();
  ASSERT_TRUE(restored) << restored.error().message;
  EXPECT_EQ(document_io::read_document(f.file)->body, "The grey harbour.\n");
}

TEST(SnapshotOps, a_restore_puts_the_restored_text_into_the_search_index) {
  StoreFixture f;
  const std::string first = f.save_body("The grey harbour at dawn.\n", "");
  auto taken = create_snapshot(nullptr, kId, std::nullopt, f.binder, f.search);
  ASSERT_TRUE(taken) << taken.error().message;
  f.save_body("A lighthouse in the storm.\n", first);
  // Confirms that the second text really reached the index; without this, its absence after the
  // restore would prove nothing.
  ASSERT_NE(f.indexed().first.find("lighthouse"), std::string::npos) << f.indexed().first;

  auto restored = restore_snapshot(taken->id, kId, f.binder, f.registry, f.search, nullptr);
  ASSERT_TRUE(restored) << restored.error().message;
  const auto [body, hash] = f.indexed();
  EXPECT_NE(body.find("grey harbour at dawn"), std::string::npos) << body;
  EXPECT_EQ(body.find("lighthouse"), std::string::npos) << body;
  // The row's hash is the file's, so the next open does not index it again.
  EXPECT_EQ(hash, *restored);
}

// Another connection holds the index's write lock (an open's rebuild in another window): the
// rows a snapshot or a restore writes wait for it instead of being lost until the next open.
TEST(SnapshotOps, rows_refused_by_an_index_held_elsewhere_are_written_when_it_lets_go) {
  // One row per command: act runs the command and returns what check needs later, here the
  // restored hash or an empty string.
  struct Case {
    const char* how;
    std::function<std::string(StoreFixture&)> act;      // run while the index is held
    std::function<void(StoreFixture&, const std::string&)> check;  // once it is let go
  };
  const Case cases[] = {
      {"a manual snapshot",
       [](StoreFixture& f) {
         auto taken = create_snapshot(nullptr, kId, std::string("Held"), f.binder, f.search);
         EXPECT_TRUE(taken) << taken.error().message;
         return std::string();
       },
       [](StoreFixture& f, const std::string&) { EXPECT_EQ(f.index_rows("label = 'Held' AND kind = 'manual'"), 1); }},
      {"a restore",
       [](StoreFixture& f) {
         // The automatic snapshots are still queued, so the manual one taken during setup is the
         // only one listed. The command must succeed although the index is locked.
         auto done = restore_snapshot(f.listed().front().id, kId, f.binder, f.registry, f.search, nullptr);
         EXPECT_TRUE(done) << done.error().message;
         return done ? *done : std::string();
       },
       [](StoreFixture& f, const std::string& restored) {
         const auto [body, hash] = f.indexed();
         EXPECT_NE(body.find("grey harbour at dawn"), std::string::npos) << body;
         EXPECT_EQ(hash, restored);
         EXPECT_EQ(f.index_rows("kind = 'pre-rollback'"), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    StoreFixture f;
    const std::string first = f.save_body("The grey harbour at dawn.\n", "");
    ASSERT_TRUE(create_snapshot(nullptr, kId, std::nullopt, f.binder, f.search));
    f.save_body("A lighthouse in the storm.\n", first);
    // Reading here also applies the rows waiting from the two saves, so what is refused later
    // comes from the command under test.
    ASSERT_NE(f.indexed().first.find("lighthouse"), std::string::npos);
    // A short timeout makes the refusal come after 50 ms, well within the wait below.
    ASSERT_TRUE(f.db()->execute_batch("PRAGMA busy_timeout = 50"));
    auto other = db_index::open_index(f.cache / "index.sqlite");
    ASSERT_TRUE(other) << other.error().message();
    // Capturing starts before the lock is taken, so the first refusal cannot be missed.
    util_io::testing::LogCapture log;
    // IMMEDIATE takes the write lock at once; a plain BEGIN would take it only at the first write.
    ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
    const std::string answer = c.act(f);
    // Held until the rows were refused the lock at least once.
    bool refused = false;
    // Polls the log up to 500 times with 10 ms between, so about 5 seconds at most. Letting go
    // earlier could allow the rows in at the first try, and the test would not show that they are
    // retried.
    for (int i = 0; i < 500 && !refused; ++i) {
      for (const util_io::LogRecord& record : log.records()) {
        if (record.message.find("database is locked") != std::string::npos) refused = true;
      }
      if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The lock is released before any check, since reading the index first applies the waiting
    // rows, which need it.
    ASSERT_TRUE(other->execute_batch("COMMIT"));
    EXPECT_TRUE(refused);
    c.check(f, answer);
  }
}

TEST(SnapshotOps, errors_are_command_errors_with_the_exact_texts) {
  StoreFixture f;
  EXPECT_EQ(create_snapshot(nullptr, "NOPE", std::nullopt, f.binder, f.search).error(),
            CommandError::not_found("Node not found: NOPE"));
  // The node is in the binder, so this gets past the lookup and fails on reading the file.
  EXPECT_EQ(create_snapshot(nullptr, kId, std::nullopt, f.binder, f.search).error().kind,
            ErrorKind::io);  // the document file is not there yet
  // The snapshot is read first, so an unknown node does not hide it.
  EXPECT_EQ(compare_snapshot_to_current("missing", "NOPE", f.binder).error(),
            CommandError::io("snapshot not found: missing"));
  // Restoring looks up the node first, the reverse of comparing, so with both ids unknown it is
  // the node that is reported.
  EXPECT_EQ(restore_snapshot("missing", "NOPE", f.binder, f.registry, f.search, nullptr).error(),
            CommandError::not_found("Node not found: NOPE"));
  // Emptying the optional closes the project for the calls below. It is still closed when the lock
  // is poisoned, so the last check also shows that the poisoned lock is reported ahead of the
  // missing project.
  f.binder.project.lock_ignoring_poison()->reset();
  EXPECT_EQ(list_snapshots(kId, f.binder).error(), CommandError::internal("No project open"));
  f.binder.project.poison_for_test();
  EXPECT_EQ(diff_snapshots("a", "b", f.binder).error(), CommandError::internal("internal state lock poisoned"));
}

}  // namespace
}  // namespace velmora::command_api
