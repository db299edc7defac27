/*
 * Runs snapshots through their whole life against real files: taking, listing, reading, deleting
 * and restoring into a document. A taken snapshot is a text file plus an entry in the own
 * manifest, and later calls find it by the id in that entry. Restoring first keeps the current
 * document as a pre_rollback snapshot and then writes the old text, provided the document has not
 * changed in between. The failure tests check both the error and that the files on disk are
 * untouched.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fixture.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/snapshot-service/restore.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/poll_until.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::snapshot_service {
namespace {

namespace fs = std::filesystem;

using testing::kNode;
using testing::kOther;
using testing::SnapshotFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

TEST(Snapshot, take_writes_the_text_under_a_name_from_its_time_and_appends_the_entry) {
  SnapshotFixture f;
  const std::string text = "---\nid: X\ntitle: One\n---\nThe grey harbour.\n";
  auto taken = take_snapshot(f.root, kNode, text, SnapshotKind::manual, std::string());
  ASSERT_TRUE(taken) << taken.error().message();
  // 35 is 8 for the installation, 1 for the hyphen and 26 for the ULID; the 19 below is the length
  // of a time such as 2024-05-01T10:00:00.
  EXPECT_EQ(taken->id.size(), 35u);
  EXPECT_EQ(taken->id.substr(0, 9), f.own + "-");
  EXPECT_EQ(taken->taken_at.size(), 19u);
  EXPECT_EQ(taken->file_path, snapshot_file_name(taken->taken_at, taken->id));
  // The time in the name has its colons turned into hyphens, as Windows allows no colon in a file
  // name.
  EXPECT_EQ(taken->file_path.find(':'), std::string::npos);
  EXPECT_EQ(taken->label, std::string());  // an empty label is not "no label"
  // The hash covers the full text with its front matter, while the word count takes the body
  // alone: The, grey, harbour.
  EXPECT_EQ(taken->content_hash, util_io::content_hash(text));
  EXPECT_EQ(taken->word_count, 3u);  // front matter not counted
  EXPECT_EQ(read_file(f.folder / taken->file_path), text);
  EXPECT_EQ(*read_snapshot(f.root, taken->id), text);
  // The returned entry is exactly what was stored, so callers can use it without loading the
  // manifest again.
  EXPECT_EQ(read_file(f.folder / own_manifest_name(f.own)), serialize_manifest({*taken}));
  // Saving creates no manifest.json when there are no legacy entries and no such file yet.
  EXPECT_FALSE(fs::exists(f.folder / "manifest.json"));
  EXPECT_EQ(read_snapshot(f.root, "nope").error().message(), "snapshot not found: nope");
}

TEST(Snapshot, a_document_lists_newest_first_with_the_ulid_part_breaking_ties) {
  SnapshotFixture f;
  // Odd numbers become own snapshots and even ones foreign, so the tied times below come from both
  // installations.
  const auto e = [&](int n, const char* at, const char* node = kNode) {
    return SnapshotFixture::entry(SnapshotFixture::id_of(n % 2 ? f.own : f.foreign, n), node, at,
                                  SnapshotKind::manual);
  };
  // Has no installation prefix, so its whole id counts as the ULID part and ends in 99, above the
  // tied 1 and 2.
  auto legacy = SnapshotFixture::entry("00000000000000000000000099", kNode, "2024-05-01T10:00:00",
                                       SnapshotKind::automatic);
  f.lay_down({e(1, "2024-05-01T10:00:00"), e(2, "2024-05-01T10:00:00"), e(3, "2024-05-02T00:00:00"),
              e(4, "2024-04-01T00:00:00"), e(5, "2024-06-01T00:00:00", kOther), legacy});
  // Number 3 has the latest time; the three taken at 10:00:00 on May 1 follow by falling ULID
  // part, 99, 2, 1; number 4 from April is last. Comparing whole ids would let the installation
  // prefix decide the tie. Number 5 belongs to kOther and is left out.
  EXPECT_EQ(f.ids_of_node(kNode),
            (std::vector<std::string>{SnapshotFixture::id_of(f.own, 3), legacy.id, SnapshotFixture::id_of(f.foreign, 2),
                                      SnapshotFixture::id_of(f.own, 1), SnapshotFixture::id_of(f.foreign, 4)}));
  EXPECT_TRUE(list_node_snapshots(f.root, "unknown").empty());
}

// Covers both ways a path can leave the snapshots folder: climbing out with dots, and being
// absolute.
TEST(Snapshot, a_hostile_file_path_is_never_read_or_deleted_and_its_entry_is_kept) {
  for (const std::string hostile : {"../../x", "/tmp/velmora-hostile-target"}) {
    SnapshotFixture f;
    const fs::path outside = hostile.starts_with("/") ? fs::path(hostile) : f.folder / hostile;
    // A real file waits at the target, so a read or delete that followed the path would succeed
    // and be noticed.
    write_file(outside, "not a snapshot");
    auto entry = SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 1), kNode, "2024-05-01T10:00:00",
                                        SnapshotKind::automatic);
    entry.file_path = hostile;
    f.lay_down({entry});

    util_io::testing::LogCapture logs;
    auto read = read_snapshot(f.root, entry.id);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, SnapshotError::Kind::Io);
    EXPECT_NE(read.error().message().find(entry.id), std::string::npos) << read.error().message();
    auto deleted = delete_snapshot(f.root, entry.id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().kind, SnapshotError::Kind::Io);
    // Two refused calls, the read and the delete, leave two warnings.
    EXPECT_EQ(logs.count(util_io::LogLevel::warn, "snapshot_service"), 2u);
    EXPECT_EQ(read_file(outside), "not a snapshot");

    // Taking another snapshot rewrites the own manifest, which must carry the refused entry along
    // and not drop it.
    ASSERT_TRUE(take_snapshot(f.root, kNode, "later", SnapshotKind::manual, std::nullopt));
    EXPECT_NE(find_snapshot_entry(load_snapshot_manifest(f.folder), entry.id), nullptr) << hostile;
    // The absolute target lies outside the fixture's folder, so it is removed by hand.
    fs::remove(outside);
  }
}

TEST(Snapshot, delete_removes_file_and_entry_tolerates_a_missing_file_and_refuses_another_installations) {
  SnapshotFixture f;
  const auto own = SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 1), kNode, "2024-05-01T10:00:00",
                                          SnapshotKind::manual);
  const auto gone = SnapshotFixture::entry(SnapshotFixture::id_of(f.own, 2), kNode, "2024-05-01T10:00:01",
                                           SnapshotKind::manual);
  const auto foreign = SnapshotFixture::entry(SnapshotFixture::id_of(f.foreign, 3), kNode, "2024-05-01T10:00:02",
                                              SnapshotKind::manual);
  const auto legacy = SnapshotFixture::entry("legacy", kNode, "2020-01-01T00:00:00", SnapshotKind::manual);
  f.lay_down({own, gone, foreign, legacy});
  // Leaves an entry without its file, as after a deletion by hand. Deleting must still succeed, or
  // such an entry could never be cleared from the list.
  fs::remove(f.folder / gone.file_path);

  ASSERT_TRUE(delete_snapshot(f.root, own.id));
  ASSERT_TRUE(delete_snapshot(f.root, gone.id));
  ASSERT_TRUE(delete_snapshot(f.root, legacy.id));  // legacy snapshots are nobody's: deletable
  EXPECT_FALSE(fs::exists(f.folder / own.file_path));
  // The prefix of the id decides the refusal. Foreign manifests are not written here, so an entry
  // dropped from the list would return on the next load, with its file gone.
  auto refused = delete_snapshot(f.root, foreign.id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "I/O error: snapshot " + foreign.id + " was taken by another installation (" +
                                           f.foreign + ") and can only be deleted there");
  EXPECT_TRUE(fs::exists(f.folder / foreign.file_path));
  EXPECT_EQ(f.ids_of_node(kNode), std::vector<std::string>{foreign.id});
  EXPECT_EQ(delete_snapshot(f.root, "nope").error().message(), "snapshot not found: nope");
}

// Adds a document whose front matter id is kNode, the same id the restore calls pass. The title
// and label let a test tell whose front matter survived a restore.
struct RestoreFixture : SnapshotFixture {
  fs::path doc = root / "Opening.md";
  document_io::DocumentMeta meta() const {
    document_io::DocumentMeta m;
    m.id = kNode;
    m.title = "Opening";
    m.label = "Draft";
    return m;
  }
};

TEST(Snapshot, restoring_a_whole_document_keeps_the_current_text_first_as_pre_rollback) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "First words.\n", ""));
  // Read back from disk, so the snapshot holds front matter and body together and is restored as a
  // whole document.
  const std::string first = read_file(f.doc);
  auto taken = take_snapshot(f.root, kNode, first, SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(taken);
  auto edited = f.meta();
  edited.title = "Renamed";
  ASSERT_TRUE(document_io::write_document(f.doc, edited, "Other words.\n", ""));
  const std::string second = read_file(f.doc);

  auto restored = restore_snapshot_document(f.root, taken->id, kNode, f.doc);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_FALSE(restored->body_only);
  auto now = document_io::read_document(f.doc);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->meta.title, "Opening");
  EXPECT_EQ(now->body, "First words.\n");
  // The outcome reports the hash of the file as it now stands, which a caller needs as the
  // expected hash of its next write.
  EXPECT_EQ(now->content_hash, restored->new_hash);

  const auto listed = list_node_snapshots(f.root, kNode);
  ASSERT_EQ(listed.size(), 2u);
  // Chosen by kind, not by position: times count whole seconds, so both snapshots may carry the
  // same one.
  const SnapshotEntry& kept = listed[0].kind == SnapshotKind::pre_rollback ? listed[0] : listed[1];
  EXPECT_EQ(kept.kind, SnapshotKind::pre_rollback);
  EXPECT_EQ(kept.label, "Before rollback to " + taken->taken_at);
  // What was kept is the complete edited file, including the title Renamed, so the restore can
  // itself be undone.
  EXPECT_EQ(*read_snapshot(f.root, kept.id), second);
}

TEST(Snapshot, restoring_a_body_only_snapshot_keeps_the_current_front_matter) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Current body.\n", ""));
  // An older snapshot shape: the body alone. "---" followed by a space is body text too.
  auto taken = take_snapshot(f.root, kNode, "--- a rule\nOld body.\n", SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(taken);
  auto restored = restore_snapshot_document(f.root, taken->id, kNode, f.doc);
  ASSERT_TRUE(restored) << restored.error().message();
  // The text opens with three hyphens but the line goes on, so it is no front matter fence and the
  // snapshot counts as body only.
  EXPECT_TRUE(restored->body_only);
  auto now = document_io::read_document(f.doc);
  ASSERT_TRUE(now);
  // Id, title and label come from the document on disk; only the body is replaced, its first line
  // included.
  EXPECT_EQ(now->meta.id, kNode);
  EXPECT_EQ(now->meta.title, "Opening");
  EXPECT_EQ(now->meta.label, "Draft");
  EXPECT_EQ(now->body, "--- a rule\nOld body.\n");
}

// A snapshot of a file another editor wrote (a byte-order mark before its front matter) is a whole
// document too: read as a body, its front matter would land in the text under the current one.
TEST(Snapshot, restoring_a_whole_document_written_with_a_byte_order_mark_keeps_one_front_matter) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Current body.\n", ""));
  const std::string id(kNode);
  // The three escaped bytes are the UTF-8 byte-order mark. The hyphen after them ends the last
  // escape, which would otherwise take in any hex digit that followed.
  auto taken = take_snapshot(f.root, kNode, "\xEF\xBB\xBF---\nid: " + id + "\ntitle: Elsewhere\n---\nTheir words.\n",
                             SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(taken);
  auto restored = restore_snapshot_document(f.root, taken->id, kNode, f.doc);
  ASSERT_TRUE(restored) << restored.error().message();
  EXPECT_FALSE(restored->body_only);
  auto now = document_io::read_document(f.doc);
  ASSERT_TRUE(now);
  EXPECT_EQ(now->meta.title, "Elsewhere");
  // The body starts after the snapshot's own closing fence, so no second front matter has slipped
  // into the text.
  EXPECT_EQ(now->body, "Their words.\n");
}

TEST(Snapshot, restoring_over_a_deleted_document_recreates_it_without_a_pre_rollback_snapshot) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Words.\n", ""));
  auto whole = take_snapshot(f.root, kNode, read_file(f.doc), SnapshotKind::manual, std::nullopt);
  auto body = take_snapshot(f.root, kNode, "Body alone.\n", SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(whole && body);
  fs::remove(f.doc);
  ASSERT_TRUE(restore_snapshot_document(f.root, whole->id, kNode, f.doc));
  EXPECT_EQ(document_io::read_document(f.doc)->body, "Words.\n");
  // Still the two snapshots taken above: with no file there was no current text to keep, and its
  // absence did not stop the restore.
  EXPECT_EQ(list_node_snapshots(f.root, kNode).size(), 2u);

  fs::remove(f.doc);
  // Here neither the snapshot nor the disk offers front matter, so the id has to come from the
  // node id passed in.
  ASSERT_TRUE(restore_snapshot_document(f.root, body->id, kNode, f.doc));
  auto recreated = document_io::read_document(f.doc);
  ASSERT_TRUE(recreated);
  EXPECT_EQ(recreated->meta.id, kNode);  // the file still belongs to its node
  EXPECT_EQ(recreated->body, "Body alone.\n");
}

// The check compares the node id in the snapshot's entry with the one passed in. Without it the
// document would take on the text and front matter id of another.
TEST(Snapshot, restoring_into_another_document_is_refused_and_changes_nothing) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Words.\n", ""));
  const std::string before = read_file(f.doc);
  auto other = take_snapshot(f.root, kOther, "---\nid: " + std::string(kOther) + "\n---\nElsewhere.\n",
                             SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(other);
  auto refused = restore_snapshot_document(f.root, other->id, kNode, f.doc);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SnapshotError::Kind::Io);
  EXPECT_EQ(refused.error().message(), "I/O error: snapshot " + other->id + " was taken of document " + kOther +
                                           ", not of " + kNode + "; it cannot be restored into another document");
  EXPECT_EQ(read_file(f.doc), before);
  // The refusal comes before the current text is kept, so not even a pre_rollback entry is left
  // behind.
  EXPECT_TRUE(list_node_snapshots(f.root, kNode).empty());
  EXPECT_EQ(restore_snapshot_document(f.root, "nope", kNode, f.doc).error().message(), "snapshot not found: nope");
}

// Another program (an outside editor, a synchronisation) writes the document while the restore
// waits for the manifests: the restore must not overwrite words it never kept.
TEST(Snapshot, a_document_changed_on_disk_while_restoring_keeps_its_new_text) {
  const std::string whole = "---\nid: " + std::string(kNode) + "\n---\nOld.\n";
  // The body-only and the whole-document restore must both notice the change, so each runs against
  // a fresh project.
  for (const std::string& snapshot_text : {std::string("Old body.\n"), whole}) {
    RestoreFixture f;
    ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Words.\n", ""));
    auto taken = take_snapshot(f.root, kNode, snapshot_text, SnapshotKind::manual, std::nullopt);
    ASSERT_TRUE(taken);
    // Counts text files only, as manifests end in .json: 1 after the snapshot above, 2 once the
    // restore has written the current text.
    const auto snapshot_files = [&] {
      std::size_t n = 0;
      for (const auto& item : fs::directory_iterator(f.folder)) n += item.path().extension() == ".md" ? 1 : 0;
      return n;
    };

    // Declared outside the block so that the lock goes first. The destructor of a future from
    // std::async waits for its task, and that task waits for the lock.
    std::future<std::expected<RestoreOutcome, SnapshotError>> restore;
    {
      // Held to the end of the block, it stops the restore between writing the kept text and
      // recording it in the manifest.
      auto manifests = lock_snapshot_manifest();
      restore = std::async(std::launch::async,
                           [&] { return restore_snapshot_document(f.root, taken->id, kNode, f.doc); });
      // The current text is kept in its file; the restore now waits for the manifest lock.
      ASSERT_EQ(util_io::poll_until(std::chrono::steady_clock::now() + std::chrono::seconds(10),
                                    std::chrono::milliseconds(5), [&] { return snapshot_files() == 2; }),
                util_io::PollEnd::done);
      auto outside = f.meta();
      // Has to happen while the lock is held; after its release the restore could finish first and
      // there would be no conflict to find.
      ASSERT_TRUE(document_io::write_document(f.doc, outside, "Words written elsewhere.\n", ""));
    }
    const std::string outside_text = read_file(f.doc);
    auto restored = restore.get();
    ASSERT_FALSE(restored) << snapshot_text;
    EXPECT_EQ(restored.error().kind, SnapshotError::Kind::Io);
    // The restore writes on condition that the file still has the hash of the text it kept, and
    // the outside write has changed that hash.
    EXPECT_TRUE(restored.error().message().starts_with("I/O error: Write conflict: expected hash "))
        << restored.error().message();
    EXPECT_EQ(read_file(f.doc), outside_text);
  }
}

TEST(Snapshot, a_pre_rollback_snapshot_that_cannot_be_taken_stops_the_restore) {
  RestoreFixture f;
  ASSERT_TRUE(document_io::write_document(f.doc, f.meta(), "Words.\n", ""));
  auto taken = take_snapshot(f.root, kNode, "Old.\n", SnapshotKind::manual, std::nullopt);
  ASSERT_TRUE(taken);
  const std::string before = read_file(f.doc);
  // The own manifest cannot be replaced: a folder stands in its place.
  fs::remove(f.folder / own_manifest_name(f.own));
  // With x inside, the folder is not empty, so neither renaming a file onto it nor a plain remove
  // can clear the way.
  fs::create_directories(f.folder / own_manifest_name(f.own) / "x");
  // The entry went with the removed own manifest. This file, read as one from another
  // installation, makes the snapshot findable again; otherwise the restore would end at not found
  // and never reach the pre_rollback step.
  write_file(f.folder / "manifest-AAAAAAAA.json", serialize_manifest({*taken}));
  auto failed = restore_snapshot_document(f.root, taken->id, kNode, f.doc);
  ASSERT_FALSE(failed);
  // A kind of its own tells the caller that the safety copy failed and the document was not yet
  // touched, as the last check confirms.
  EXPECT_EQ(failed.error().kind, SnapshotError::Kind::PreRollback);
  EXPECT_TRUE(failed.error().message().starts_with("pre-rollback snapshot failed: manifest error: I/O error: "))
      << failed.error().message();
  EXPECT_EQ(read_file(f.doc), before);
}

}  // namespace
}  // namespace velmora::snapshot_service
