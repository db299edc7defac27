/*
 * Saves documents through a fixture project and checks what one save leaves behind: the file and
 * its hash, the emitted events, the own-write record, snapshots, cloud uploads and index rows. The
 * tests that break a state first, by poisoning a lock or closing the index, show which failures
 * stop a save and which only skip a step. Fixtures are built afresh per test, and per case inside
 * loops, so clocks, events and rows do not carry over. The last test goes the whole round from
 * file to read reply to save, to check the front matter that comes out.
 */
#include <gtest/gtest.h>

#include "velmora/command-api/json_bridge.hpp"
#include "document_fixture.hpp"
#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
// Serves only as a link target; no document with this id is saved here.
constexpr const char* kOther = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

TEST(DocumentWrite, save_emits_autosave_done_then_document_changed_and_records_the_own_write) {
  OpenProjectFixture f;
  fs::create_directories(f.root / "Manuscript");
  auto hash = f.save("Manuscript/Chapter 1.md", OpenProjectFixture::meta(kId, "Chapter 1"), "Once.\n", "");
  ASSERT_TRUE(hash.has_value()) << hash.error().message;

  const std::string text = read_file(f.root / "Manuscript/Chapter 1.md");
  // The hash covers the whole file, front matter included, not just the body that was passed in.
  EXPECT_EQ(*hash, util_io::content_hash(text));
  const auto events = f.events->events();
  ASSERT_EQ(f.events->names(), (std::vector<std::string>{"autosave_done", "document-changed"}));
  // The first event carries the hash as a bare JSON text, the second an object with path and hash;
  // comparing the dumps pins both shapes.
  EXPECT_EQ(events[0].payload.dump(), Json(*hash).dump());
  EXPECT_EQ(events[1].payload.dump(), (Json{{"path", "Manuscript/Chapter 1.md"}, {"new_hash", *hash}}).dump());
  // The own write is looked up by absolute path, although the event above names the file relative
  // to the project.
  EXPECT_TRUE(fs_watcher::is_own_write(*f.registry.registry, f.root / "Manuscript/Chapter 1.md", *hash));
}

TEST(DocumentWrite, absolute_path_inside_the_project_is_reported_relative) {
  OpenProjectFixture f;
  auto hash = f.save((f.root / "Notes.md").string(), OpenProjectFixture::meta(kId, "Notes"), "x\n", "");
  ASSERT_TRUE(hash.has_value());
  EXPECT_EQ(f.events->events().back().payload["path"], "Notes.md");
}

TEST(DocumentWrite, automatic_snapshot_is_throttled_to_one_per_600_seconds) {
  struct Case {
    int seconds_between;
    std::size_t snapshots;
  };
  // The bound is inclusive: at 599 seconds the second save falls in the first snapshot's window
  // and the count stays 1, at 600 it gets its own and the count is 2.
  for (const Case c : {Case{599, 1}, Case{600, 2}}) {
    OpenProjectFixture f;
    auto first = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "one\n", "");
    ASSERT_TRUE(first.has_value());
    f.clock->advance(std::chrono::seconds(c.seconds_between));
    // The text has to differ from the first save's. Unchanged text takes no snapshot, so the count
    // would stay 1 whatever the clock says.
    auto second = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "two\n", *first);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(f.snapshots->auto_started.size(), c.snapshots) << c.seconds_between << " s apart";
  }
}

TEST(DocumentWrite, unchanged_text_emits_both_events_but_takes_no_snapshot) {
  OpenProjectFixture f;
  // The file is put on disk in the form a save of the same values would write. If the two
  // differed, the save would count as a change and the snapshot check below would test nothing.
  write_file(f.root / "A.md", testing::document_text(kId, "A", {}, "same\n"));
  const std::string on_disk = util_io::content_hash(read_file(f.root / "A.md"));
  auto hash = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "same\n", on_disk);
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(f.snapshots->auto_started.empty());
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"autosave_done", "document-changed"}));
}

TEST(DocumentWrite, debounced_sync_is_asked_for_only_with_a_remote_and_started_once) {
  OpenProjectFixture f;
  ASSERT_TRUE(f.save("A.md", OpenProjectFixture::meta(kId, "A"), "one\n", "").has_value());
  EXPECT_FALSE(f.cloud->pending.has_value());
  EXPECT_EQ(f.cloud->uploads_started, 0);

  // From here on a remote is set; the save before it left neither a pending synchronisation nor a
  // started upload.
  f.cloud->remote = "gdrive";
  ASSERT_TRUE(f.save("A.md", OpenProjectFixture::meta(kId, "A"), "two\n", "").has_value());
  ASSERT_TRUE(f.cloud->pending.has_value());
  EXPECT_EQ(f.cloud->pending->first, f.root);
  EXPECT_EQ(f.cloud->pending->second, "Novel");  // no settings.json: the folder name
  // This is the second save with a remote. It joins the upload already started, so the counter
  // stays at 1 instead of reaching 2.
  ASSERT_TRUE(f.save("A.md", OpenProjectFixture::meta(kId, "A"), "three\n", "").has_value());
  EXPECT_EQ(f.cloud->uploads_started, 1);
}

TEST(DocumentWrite, a_new_bible_row_gets_its_tags_as_keywords_and_links_become_story_links) {
  OpenProjectFixture f;
  MetaArgs meta = OpenProjectFixture::meta(kId, "Anna");
  // Of these four entries only Hero and Villain become keywords; the number 3 is not turned into a
  // text.
  meta.extra = to_strict_value(Json{{"tags", Json::array({"Hero", "", 3, "Villain"})}});
  // The body opens four link markers: one with a label after the bar, one padded with spaces, one
  // whose target is abc, and one that is never closed. Together they must give two rows.
  const std::string body = std::string("Meets <!--wl:") + kOther + "|Bob--> and <!--wl:  " + kOther +
                           "  --> and <!--wl:abc--> then <!--wl:" + kId;
  fs::create_directories(f.root / "StoryBible");
  ASSERT_TRUE(f.save("StoryBible/Anna.md", meta, body, "").has_value());

  auto row = db_index::node_by_ulid(*f.db(), kId);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->scope, "bible");
  EXPECT_EQ(row->disk_path, "StoryBible/Anna.md");
  std::vector<std::string> keywords;
  // The query sorts the keywords, so the comparison does not depend on the order in which they
  // were inserted.
  ASSERT_TRUE(f.db()->for_each_row("SELECT keyword FROM node_keyword WHERE node_ulid = ?1 ORDER BY keyword", {kId},
                                  [&](const db_index::Row& r) -> std::expected<void, db_index::DbError> {
                                    keywords.push_back(*r.text(0));
                                    return {};
                                  }));
  EXPECT_EQ(keywords, (std::vector<std::string>{"Hero", "Villain"}));
  std::int64_t links = 0;
  ASSERT_TRUE(f.db()->for_each_row("SELECT count(*) FROM story_link WHERE src_ulid = ?1 AND location IS NULL", {kId},
                                  [&](const db_index::Row& r) -> std::expected<void, db_index::DbError> {
                                    links = *r.integer(0);
                                    return {};
                                  }));
  EXPECT_EQ(links, 2);
}

TEST(DocumentWrite, scope_is_bible_only_strictly_under_the_story_bible_folder) {
  // StoryBiblex is the case that matters: it begins with the same letters as StoryBible, so a
  // plain comparison of text prefixes would wrongly put its document in the bible scope.
  for (const auto& [path, scope] : std::vector<std::pair<std::string, std::string>>{
           {"StoryBiblex/A.md", "manuscript"}, {"StoryBible/A.md", "bible"}, {"Manuscript/A.md", "manuscript"}}) {
    OpenProjectFixture f;
    fs::create_directories((f.root / path).parent_path());
    ASSERT_TRUE(f.save(path, OpenProjectFixture::meta(kId, "A"), "x\n", "").has_value());
    auto row = db_index::node_by_ulid(*f.db(), kId);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->scope, scope) << path;
  }
}

TEST(DocumentWrite, poisoned_snapshot_state_still_answers_the_saved_hash_and_emits_both_events) {
  OpenProjectFixture f;
  f.snapshot.record.poison_for_test();
  util_io::testing::LogCapture logs;
  auto hash = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "text\n", "");
  ASSERT_TRUE(hash.has_value()) << hash.error().message;
  EXPECT_EQ(*hash, util_io::content_hash(read_file(f.root / "A.md")));
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"autosave_done", "document-changed"}));
  // Only the throttle's state is lost: the automatic snapshot is skipped, the synchronisation
  // (whose root is the binder's) still goes ahead.
  EXPECT_EQ(logs.count(util_io::LogLevel::warn, "command_api::document_ops"), 1u);
  EXPECT_TRUE(f.snapshots->auto_started.empty());
}

TEST(DocumentWrite, poisoned_binder_state_refuses_before_writing) {
  OpenProjectFixture f;
  // The binder's state supplies the project root, so without it the save cannot go on. That
  // differs from the poisoned snapshot state above, which costs only the snapshot.
  f.binder.project.poison_for_test();
  auto hash = f.save("A.md", OpenProjectFixture::meta(kId, "A"), "text\n", "");
  ASSERT_FALSE(hash.has_value());
  EXPECT_EQ(serialize_command_error(hash.error()).dump(),
            R"({"kind":"internal","message":"internal state lock poisoned"})");
  // No file and no event together show that the refusal comes before any effect of the save.
  EXPECT_FALSE(fs::exists(f.root / "A.md"));
  EXPECT_TRUE(f.events->events().empty());
}

TEST(DocumentWrite, a_closed_index_skips_the_index_steps_silently) {
  OpenProjectFixture f;
  // Empties the index while leaving its lock healthy, which is a closed index and not a poisoned
  // one. The guard is a temporary, so the lock is free again before the save.
  f.search.lock_index_ignoring_poison()->reset();
  util_io::testing::LogCapture logs;
  ASSERT_TRUE(f.save("A.md", OpenProjectFixture::meta(kId, "A"), "text\n", "").has_value());
  // Counts warnings from any source, since a closed index is an ordinary condition and not worth a
  // message.
  EXPECT_EQ(logs.count(util_io::LogLevel::warn), 0u);
  EXPECT_EQ(f.events->names().size(), 2u);
}

// The editor sends back the extra front matter of its read reply, which has no form for some
// YAML (keys that are not texts, infinite floats) and comes back from the page with 2.0 as 2:
// a value the editor did not change keeps its form on disk; a changed one is written as sent.
TEST(DocumentWrite, extra_front_matter_the_editor_did_not_change_keeps_its_form_on_disk) {
  struct Case {
    const char* extra;            // the extra lines of the file, as the writer wrote them
    const char* sent;             // the editor's extra, or nullptr for the read reply's own
    const char* written;          // the extra lines after the save
  };
  // Two traces: the page sends weight as 2, which equals the 2.0 on disk, so 2.0 stays. In the
  // last case the page sends only rank 4, so rank changes from 3 and mood, which was left out,
  // disappears from the file.
  const Case cases[] = {
      {"years: \n  1990: \"born\"\n  2005: \"moved\"\n", nullptr,
       "years: \n  1990: \"born\"\n  2005: \"moved\"\n"},
      {"timeline: \n  - 1990: \"born\"\n    true: \"yes\"\n", nullptr,
       "timeline: \n  - 1990: \"born\"\n    true: \"yes\"\n"},
      {"rank: .inf\n", nullptr, "rank: .inf\n"},
      {"weight: 2.0\n", R"({"weight":2})", "weight: 2.0\n"},
      {"mood: \"calm\"\nyears: \n  1990: \"born\"\n", R"({"mood":"angry","years":{}})",
       "mood: \"angry\"\nyears: \n  1990: \"born\"\n"},
      {"mood: \"calm\"\n", R"({"mood":"calm","pov":"Ana"})", "mood: \"calm\"\npov: \"Ana\"\n"},
      {"mood: \"calm\"\nrank: 3\n", R"({"rank":4})", "rank: 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    OpenProjectFixture f;
    const std::string head = std::string("---\nid: ") + kId + "\n";
    write_file(f.root / "A.md", head + "title: \"A\"\n" + c.extra + "---\n\nOld.\n");
    auto reply = read_document_with_meta("A.md", f.binder);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    MetaArgs meta = OpenProjectFixture::meta(kId, "A");
    // What crosses the wire: the reply's JSON text, or what the page sends instead.
    const Json wire = c.sent != nullptr ? Json::parse(c.sent) : Json::parse(document_reply_to_json(*reply))["extra"];
    // A reply without extra front matter gives null here, which is sent as an empty object.
    meta.extra = to_strict_value(wire.is_null() ? Json::object() : wire);
    auto saved = f.save("A.md", meta, "New.\n", reply->content_hash);
    ASSERT_TRUE(saved.has_value()) << saved.error().message;
    const std::string text = read_file(f.root / "A.md");
    // The comparison starts at the title line, so whatever the save writes before it, such as the
    // id, is not pinned down here.
    const std::size_t title = text.find("title: ");
    ASSERT_NE(title, std::string::npos) << text;
    EXPECT_EQ(text.substr(title), std::string("title: \"A\"\n") + c.written + "---\n\nNew.\n");
  }
}

}  // namespace
}  // namespace velmora::command_api
