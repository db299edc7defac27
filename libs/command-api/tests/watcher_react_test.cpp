// The reactions to outside changes on a real project folder: first applied one event at a
// time, then behind a real watcher. No test waits for a fixed time: an absence is shown by a
// sentinel edit made after the change, whose announcement can only come after it.
#include "recording_emitter.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/watcher_react.hpp"
#include "velmora/command-api/watcher_react_plan.hpp"

#include "watcher_react_fixture.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velmora/binder-model/file_names.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/duplicate.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/command-api/story_bible_ops.hpp"
#include "velmora/db-index/craft.hpp"
#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/fs-watcher/project_watcher.hpp"
#include "velmora/fs-watcher/watch_event_handler.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using binder_model::BinderNode;
using binder_model::NodeKind;
using fs_watcher::WatchEvent;
using fs_watcher::WatchEventKind;
using util_io::content_hash;
using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

constexpr auto kPatience = 10s;  // upper bound only; a change is normally seen in ~0.4 s

constexpr std::string_view kFolder = "01HZZZZZZZZZZZZZZZZZZFOLD1";
constexpr std::string_view kChapter = "01HZZZZZZZZZZZZZZZZZZCHAP1";
constexpr std::string_view kCover = "01HZZZZZZZZZZZZZZZZZZCOVER";
constexpr std::string_view kScene = "01HZZZZZZZZZZZZZZZZZSCENE1";

std::string document_text(std::string_view id, std::string_view title, std::string_view body,
                          document_io::RevisionVector rev = {{"AAAAAAAA", 1}}) {
  document_io::DocumentMeta meta;
  meta.id = std::string(id);
  meta.title = std::string(title);
  meta.rev = std::move(rev);
  return document_io::serialize_document(meta, body);
}

using testing_nodes::node;

constexpr std::string_view kSceneBase = "The harbour was quiet.\n\nGulls circled.\n\nThe boat came in.\n";
constexpr std::string_view kSceneOurs = "The harbour was silent.\n\nGulls circled.\n\nThe boat came in.\n";
constexpr std::string_view kSceneTheirs = "The harbour was quiet.\n\nGulls circled.\n\nThe boat came in late.\n";

// Harbour.velmora/
//   Part One/Chapter 1.md   cover.png   Scene.md   sentinel.txt   Trash/   .velmora/
class WatcherReactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.path() / "Harbour.velmora";
    cache_ = dir_.path() / "cache";
    write_file(root_ / "Part One" / "Chapter 1.md", document_text(kChapter, "Chapter 1", "It was night.\n"));
    write_file(root_ / "cover.png", "\x89PNG");
    write_file(root_ / "Scene.md", document_text(kScene, "Scene", kSceneOurs, {{"AAAAAAAA", 2}}));
    write_file(root_ / "sentinel.txt", "0");
    write_file(root_ / "Trash" / "Old.md", document_text("01HZZZZZZZZZZZZZZZZZZZOLD1", "Old", "Gone.\n"));
    write_file(root_ / ".velmora" / "notes.json", "{}");

    OpenBinder open;
    static_cast<binder_model::BinderTree&>(open) = binder_model::new_tree(root_);
    open.name = "Harbour";
    (void)binder_model::insert_node(open, node(kFolder, "Part One", NodeKind::folder));
    (void)binder_model::insert_node(open, node(kChapter, "Chapter 1", NodeKind::document, std::string(kFolder)));
    (void)binder_model::insert_node(open, node(kCover, "cover", NodeKind::image, std::nullopt, "cover.png"));
    (void)binder_model::insert_node(open, node(kScene, "Scene", NodeKind::document));
    ASSERT_TRUE(save_binder_layout(open));
    *binder_->project.lock_ignoring_poison() = std::move(open);
  }

  void TearDown() override { EXPECT_TRUE(stop_watching()); }

  WatcherReactionDeps deps(bool with_cache = true) {
    WatcherReactionDeps d;
    d.binder = binder_;
    d.events = events_;
    d.conflicts = conflicts_;
    d.search = search_;
    if (with_cache) {
      d.cache_dir = [cache = cache_](const fs::path&) -> std::optional<fs::path> { return cache; };
    }
    return d;
  }

  WatcherTask task(bool with_cache = true) { return {deps(with_cache), root_, registry_}; }

  void apply(WatchEventKind kind, std::string_view rel_path, bool with_cache = true) {
    apply_watcher_batch(task(with_cache), WatchEvent{kind, root_ / rel_path});
  }

  void start_watching(bool with_cache = true) {
    auto started = fs_watcher::ProjectWatcher::start(root_, registry_);
    ASSERT_TRUE(started) << started.error().message();
    watcher_.emplace(std::move(started->watcher));
    reactions_ = std::async(std::launch::async,
                            [t = task(with_cache), events = std::move(started->events)]() mutable {
                              watch_project_events(t, std::move(events));
                            });
  }

  // Drops the watcher; true when the reaction task then ended.
  bool stop_watching() {
    watcher_.reset();
    if (!reactions_.valid()) return true;
    return reactions_.wait_for(kPatience) == std::future_status::ready;
  }

  std::vector<RecordingEmitter::Event> events_named(std::string_view name) const {
    std::vector<RecordingEmitter::Event> out;
    for (auto& e : events_->events()) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  std::vector<RecordingEmitter::Event> changes_of(std::string_view rel_path) const {
    std::vector<RecordingEmitter::Event> out;
    for (auto& e : events_named(kDocumentChangedEvent)) {
      if (e.payload["path"] == rel_path) out.push_back(e);
    }
    return out;
  }

  // Waits until `ready` holds for the events so far; false after kPatience.
  template <typename Ready>
  bool wait_until(Ready ready, std::chrono::milliseconds patience = kPatience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Every change made before this call has been applied once it returns: the second sentinel
  // edit is made after the first was announced, so it travels in a later batch. An edit that
  // met a full channel is dropped by the watcher, so the sentinel is edited again until one
  // edit is announced.
  void settle() {
    for (int round = 0; round < 2; ++round) {
      bool announced = false;
      for (int attempt = 0; attempt < 10 && !announced; ++attempt) {
        const std::string text = "sentinel " + std::to_string(++sentinels_);
        write_file(root_ / "sentinel.txt", text);
        const std::string hash = content_hash(text);
        announced = wait_until(
            [&] {
              for (auto& e : changes_of("sentinel.txt")) {
                if (e.payload["new_hash"] == hash) return true;
              }
              return false;
            },
            3s);
      }
      ASSERT_TRUE(announced) << "no sentinel edit was announced";
    }
  }

  std::optional<BinderNode> node_at(std::string_view rel_path) {
    auto binder = binder_->project.lock_ignoring_poison();
    for (const BinderNode& n : binder_model::flatten_tree(**binder)) {
      auto path = binder_model::node_disk_path(**binder, n.ulid);
      if (path && path->generic_string() == rel_path) return n;
    }
    return std::nullopt;
  }

  std::size_t node_count() {
    auto binder = binder_->project.lock_ignoring_poison();
    return binder_model::flatten_tree(**binder).size();
  }

  std::string layout_text() { return read_file(project_manager::layout_path(root_)); }

  // The project's index as an open leaves it: built from the files, installed for the reactions.
  void open_index() {
    auto db = db_index::open_index(dir_.path() / "index.sqlite");
    ASSERT_TRUE(db) << db.error().message();
    ASSERT_TRUE(project_manager::rebuild_index(*db, root_));
    search_->lock_index_ignoring_poison()->emplace(std::move(*db));
  }

  // The paths of the search hits, straight from the index (no test of the files).
  std::vector<std::string> found(std::string_view query) {
    std::vector<std::string> paths;
    auto hits = query_search_index(query, std::nullopt, *search_);
    EXPECT_TRUE(hits) << hits.error().message;
    if (hits) {
      for (const SearchHit& hit : *hits) paths.push_back(hit.disk_path);
    }
    return paths;
  }

  std::optional<db_index::NodeRecord> row_at(std::string_view rel_path) {
    auto index = search_->lock_index_ignoring_poison();
    auto row = db_index::node_by_path(**index, rel_path);
    EXPECT_TRUE(row);
    return row ? *row : std::nullopt;
  }

  // A save of the chapter by the editor, as the page sends it.
  std::expected<std::string, CommandError> save_chapter(const std::string& path, const std::string& body,
                                                        const std::string& expected_hash) {
    CoreServices services;
    services.events = events_;
    HashRegistryState registry{registry_};
    SnapshotState snapshot;
    MetaArgs meta;
    meta.id = std::string(kChapter);
    meta.title = "Chapter 1";
    return apply_document_write(services, registry, *binder_, *search_, snapshot,
                                WriteDocumentArgs{path, meta, body, expected_hash});
  }

  // The Markdown files of the project (outside the paths the watcher leaves alone) whose front
  // matter names `ulid`, sorted.
  std::vector<std::string> files_carrying(std::string_view ulid) {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it) {
      const std::string rel = binder_model::normalize_rel_path(root_, it->path());
      if (is_ignored_path(rel)) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->path().extension() != ".md") continue;
      const auto claimed = project_manager::read_claimed_id(it->path(), "document");
      if (claimed.kind == project_manager::ClaimedId::Kind::id && claimed.id == ulid) out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir dir_;
  fs::path root_;
  fs::path cache_;
  std::shared_ptr<BinderState> binder_ = std::make_shared<BinderState>();
  std::shared_ptr<RecordingEmitter> events_ = std::make_shared<RecordingEmitter>();
  std::shared_ptr<InMemorySyncConflicts> conflicts_ = std::make_shared<InMemorySyncConflicts>(events_);
  std::shared_ptr<SearchState> search_ = std::make_shared<SearchState>();
  fs_watcher::SharedOwnWriteRegistry registry_ = std::make_shared<fs_watcher::OwnWriteRegistry>();
  std::optional<fs_watcher::ProjectWatcher> watcher_;
  std::future<void> reactions_;
  int sentinels_ = 0;
};

// ---- one event at a time --------------------------------------------------------------------

TEST_F(WatcherReactionTest, a_new_document_becomes_a_node_under_its_folder_and_is_saved) {
  write_file(root_ / "Part One" / "Chapter 2.md", "Plain text, no front matter.\n");
  apply(WatchEventKind::Created, "Part One/Chapter 2.md");

  const auto added = events_named(kNodeAddedEvent);
  ASSERT_EQ(added.size(), 1u);
  const Json& dto = added[0].payload["node"];
  EXPECT_EQ(dto["kind"], "document");
  EXPECT_EQ(dto["title"], "Chapter 2");
  EXPECT_EQ(dto["parent_ulid"], kFolder);
  EXPECT_EQ(dto["disk_path"], "Part One/Chapter 2.md");
  auto n = node_at("Part One/Chapter 2.md");
  ASSERT_TRUE(n);
  EXPECT_EQ(dto["ulid"], n->ulid);
  EXPECT_NE(layout_text().find("\"Part One/Chapter 2.md\""), std::string::npos);

  // the same file reported again is an edit of that node, not a second node
  apply(WatchEventKind::Created, "Part One/Chapter 2.md");
  EXPECT_EQ(events_named(kNodeAddedEvent).size(), 1u);
  EXPECT_EQ(changes_of("Part One/Chapter 2.md").size(), 1u);
}

TEST_F(WatcherReactionTest, a_new_document_from_another_editor_keeps_its_front_matter_id) {
  const std::pair<const char*, std::string> files[] = {
      {"Crlf.md", "---\r\nid: 01HZZZZZZZZZZZZZZZZZZZCRLF\r\ntitle: \"Crlf\"\r\n---\r\n\r\nText.\r\n"},
      {"Bom.md", "\xEF\xBB\xBF---\nid: 01HZZZZZZZZZZZZZZZZZZZZBOM\ntitle: \"Bom\"\n---\n\nText.\n"},
      {"Spaces.md", "---\nid: 01HZZZZZZZZZZZZZZZZZZSPACE\ntitle: \"Spaces\"\n---  \n\nText.\n"},
      {"OldMac.md", "---\rid: 01HZZZZZZZZZZZZZZZZZZZZMAC\rtitle: \"OldMac\"\r---\r\rText.\r"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string rel = std::string("Part One/") + name;
    write_file(root_ / rel, text);
    apply(WatchEventKind::Created, rel);
    auto n = node_at(rel);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->ulid, text.substr(text.find("id: ") + 4, 26));
    // The id the editor reads from the same file.
    const auto doc = document_io::read_document(root_ / rel);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->meta.id, n->ulid);
  }
}

// A line that only starts with "---" closes nothing for the editor: the file has no front matter
// and its node must not take an id from inside it that the editor never reads.
TEST_F(WatcherReactionTest, a_new_document_whose_front_matter_never_closes_gets_a_new_id) {
  const std::string rel = "Part One/Dashes.md";
  write_file(root_ / rel, "---\nid: 01HZZZZZZZZZZZZZZZZZZDASHS\ntitle: \"D\"\n----\n\nText.\n");
  apply(WatchEventKind::Created, rel);
  auto n = node_at(rel);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->ulid.size(), 26u);
  EXPECT_NE(n->ulid, "01HZZZZZZZZZZZZZZZZZZDASHS");
}

TEST_F(WatcherReactionTest, new_canvases_and_images_take_their_names_from_the_file) {
  write_file(root_ / "Part One" / "plot.flow.json",
             R"({"header":{"canvasId":"01J0CANVAS0000000000000000","name":"The Plot","kind":"timeline"}})");
  write_file(root_ / "map.webp", "RIFF");
  apply(WatchEventKind::Created, "Part One/plot.flow.json");
  apply(WatchEventKind::Modified, "map.webp");

  const auto added = events_named(kNodeAddedEvent);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].payload["node"]["ulid"], "01J0CANVAS0000000000000000");
  EXPECT_EQ(added[0].payload["node"]["title"], "The Plot");
  EXPECT_EQ(added[0].payload["node"]["disk_path"], "Part One/plot.flow.json");
  EXPECT_EQ(added[0].payload["node"]["canvas_kind"], "timeline");
  EXPECT_EQ(added[1].payload["node"]["kind"], "image");
  EXPECT_EQ(added[1].payload["node"]["title"], "map");
  EXPECT_EQ(added[1].payload["node"]["disk_path"], "map.webp");
}

TEST_F(WatcherReactionTest, a_file_that_would_not_keep_its_path_in_the_binder_is_not_added) {
  // "Drafts" has no node: under the nearest folder node the node would name another file
  write_file(root_ / "Part One" / "Drafts" / "Chapter 9.md", "Draft.\n");
  // an id already held by another node, in a name that is no conflict copy
  write_file(root_ / "Chapter 1 again.md", document_text(kChapter, "Chapter 1", "Copied by hand.\n"));
  // unreadable as text
  write_file(root_ / "Broken.md", "\xff\xfe not text");
  const std::size_t before = node_count();
  const std::string layout_before = layout_text();
  util_io::testing::LogCapture log;

  apply(WatchEventKind::Created, "Part One/Drafts/Chapter 9.md");
  apply(WatchEventKind::Created, "Chapter 1 again.md");
  apply(WatchEventKind::Created, "Broken.md");

  EXPECT_TRUE(events_->events().empty());
  EXPECT_EQ(node_count(), before);
  EXPECT_FALSE(node_at("Chapter 9.md"));
  EXPECT_FALSE(node_at("Part One/Chapter 9.md"));
  EXPECT_EQ(layout_text(), layout_before);
  EXPECT_EQ(log.count(util_io::LogLevel::warn, kWatcherReactLogTarget), 1u);  // Broken.md
}

// A name that is not UTF-8 (an old archive's Latin-1) has no binder title that leads back to
// it: its node would name a file that does not exist.
TEST_F(WatcherReactionTest, a_new_file_whose_name_is_not_utf8_does_not_become_a_node) {
  const std::size_t before = node_count();
  for (const std::string rel : {"Part One/Caf\xe9.md", "Part One/Caf\xe9.png", "Part One/Caf\xe9.flow.json"}) {
    write_file(root_ / rel, "Text.\n");
    apply(WatchEventKind::Created, rel);
  }
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
  EXPECT_EQ(node_count(), before);
}

TEST_F(WatcherReactionTest, events_of_a_project_no_longer_open_change_nothing) {
  {
    auto binder = binder_->project.lock_ignoring_poison();
    OpenBinder other;
    static_cast<binder_model::BinderTree&>(other) = binder_model::new_tree(dir_.path() / "Other.velmora");
    *binder = std::move(other);
  }
  write_file(root_ / "Chapter 2.md", "New.\n");
  fs::remove(root_ / "cover.png");
  apply(WatchEventKind::Created, "Chapter 2.md");
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  apply(WatchEventKind::Removed, "cover.png");
  // An event planned while this project was open, carried out once the other had opened.
  add_watched_node(deps(), root_, document_node_record("Chapter 2.md", std::nullopt, std::nullopt), "Chapter 2.md");

  EXPECT_TRUE(events_->events().empty());
  auto binder = binder_->project.lock_ignoring_poison();
  EXPECT_TRUE(binder_model::flatten_tree(**binder).empty());
}

TEST_F(WatcherReactionTest, with_no_project_open_edits_are_still_announced) {
  binder_->project.lock_ignoring_poison()->reset();
  write_file(root_ / "Chapter 2.md", "New.\n");
  apply(WatchEventKind::Created, "Chapter 2.md");
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  ASSERT_EQ(events_->names(), std::vector<std::string>{std::string(kDocumentChangedEvent)});
  EXPECT_EQ(events_->events()[0].payload["path"], "Part One/Chapter 1.md");
}

TEST_F(WatcherReactionTest, an_edit_is_announced_with_its_hash_unless_the_application_wrote_it) {
  const std::string edited = document_text(kChapter, "Chapter 1", "It was a bright morning.\n");
  write_file(root_ / "Part One" / "Chapter 1.md", edited);
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  ASSERT_EQ(changes_of("Part One/Chapter 1.md").size(), 1u);
  EXPECT_EQ(events_->events()[0].payload,
            Json::parse(R"({"path":"Part One/Chapter 1.md","new_hash":")" + content_hash(edited) + "\"}"));

  fs_watcher::record_own_write(*registry_, root_ / "Part One" / "Chapter 1.md", content_hash(edited));
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  EXPECT_EQ(changes_of("Part One/Chapter 1.md").size(), 1u);
}

// A named pipe has no writer to end it: reading it must not stall the reactions, or every later
// outside change would go unseen.
TEST_F(WatcherReactionTest, a_named_pipe_in_the_project_is_passed_over_without_waiting) {
  struct Case {
    WatchEventKind kind;
    const char* rel_path;  // a new document's path, then a known one's
  };
  for (const Case& c : {Case{WatchEventKind::Created, "Part One/Chapter 2.md"},
                        Case{WatchEventKind::Modified, "Part One/Chapter 1.md"}}) {
    SCOPED_TRACE(c.rel_path);
    const fs::path pipe = root_ / c.rel_path;
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::size_t nodes = node_count();
    auto applied = std::async(std::launch::async, [&] { apply(c.kind, c.rel_path); });
    const bool returned = applied.wait_for(kPatience) == std::future_status::ready;
    if (!returned) {
      // Give the stalled reader its writer, so that the test ends.
      const int fd = ::open(pipe.c_str(), O_WRONLY);
      if (fd >= 0) ::close(fd);
    }
    applied.wait();
    EXPECT_TRUE(returned) << "the reaction waited on the pipe";
    EXPECT_EQ(node_count(), nodes);
  }
}

TEST_F(WatcherReactionTest, a_conflict_copy_that_needs_a_decision_is_listed_once) {
  const std::string copy = "Scene (conflicted copy 2024-05-01).md";
  write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
  // without a per-machine cache folder there is no base copy to merge against
  apply(WatchEventKind::Created, copy, /*with_cache=*/false);
  apply(WatchEventKind::Modified, copy, /*with_cache=*/false);

  const Json expected = Json::parse(
      R"([{"path":"Scene.md","localVersion":"Scene.md","remoteVersion":"Scene (conflicted copy 2024-05-01).md","kind":"copy"}])");
  EXPECT_EQ(to_json(conflicts_->conflicts(root_.string())).dump(), expected.dump());
  EXPECT_EQ(conflicts_->reported_pending(root_.string()), 1u);
  ASSERT_EQ(events_->names(), std::vector<std::string>{std::string(kConflictsUpdatedEvent)});
  EXPECT_EQ(events_->events()[0].payload.dump(), expected.dump());
  EXPECT_TRUE(fs::exists(root_ / copy));
  EXPECT_FALSE(node_at(copy));
  EXPECT_EQ(read_file(root_ / "Scene.md"), document_text(kScene, "Scene", kSceneOurs, {{"AAAAAAAA", 2}}));
}

TEST_F(WatcherReactionTest, a_copy_named_like_a_conflict_copy_without_a_known_id_is_an_ordinary_document) {
  write_file(root_ / "Scene-AB12CD.md", document_text("01HZZZZZZZZZZZZZZZZZZZNEW1", "Scene", "Other.\n"));
  write_file(root_ / "Scene.md..path1", document_text("01HZZZZZZZZZZZZZZZZZZZNEW2", "Scene", "Other.\n"));
  apply(WatchEventKind::Created, "Scene-AB12CD.md");
  apply(WatchEventKind::Created, "Scene.md..path1");
  ASSERT_EQ(events_->names(), std::vector<std::string>{std::string(kNodeAddedEvent)});
  EXPECT_EQ(events_->events()[0].payload["node"]["ulid"], "01HZZZZZZZZZZZZZZZZZZZNEW1");
  EXPECT_TRUE(conflicts_->conflicts(root_.string()).items().empty());
}

// The writer edited the first paragraph here while another machine edited the last one.
TEST_F(WatcherReactionTest, a_conflict_copy_that_merges_cleanly_is_merged_and_moved_to_conflicts) {
  for (const std::string copy : {"Scene (conflicted copy 2024-05-01).md", "Scene.sync-conflict-X1Y2Z3.md",
                                 "Scene-DESKTOP-4F2K9Q.md", "Scene.md.conflict1", "Scene.md..path2"}) {
    SCOPED_TRACE(copy);
    write_file(root_ / "Scene.md", document_text(kScene, "Scene", kSceneOurs, {{"AAAAAAAA", 2}}));
    ASSERT_TRUE(project_manager::write_sync_base(cache_, kScene, document_text(kScene, "Scene", kSceneBase)));
    write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
    const std::size_t before = events_->events().size();

    apply(WatchEventKind::Created, copy);

    const std::string merged = read_file(root_ / "Scene.md");
    EXPECT_NE(merged.find("The harbour was silent."), std::string::npos) << merged;
    EXPECT_NE(merged.find("The boat came in late."), std::string::npos) << merged;
    EXPECT_FALSE(fs::exists(root_ / copy));
    EXPECT_EQ(read_file(root_ / "conflicts" / copy),
              document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
    const auto after = events_->events();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().name, kDocumentChangedEvent);
    EXPECT_EQ(after.back().payload["path"], "Scene.md");
    EXPECT_EQ(after.back().payload["new_hash"], content_hash(merged));
    // the merged write is the application's own: its echo is not an outside edit
    EXPECT_TRUE(fs_watcher::is_own_write(*registry_, root_ / "Scene.md", content_hash(merged)));
    EXPECT_EQ(project_manager::read_sync_base_doc(cache_, kScene), merged);
  }
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
  EXPECT_TRUE(conflicts_->conflicts(root_.string()).items().empty());
}

TEST_F(WatcherReactionTest, a_conflict_copy_of_a_linked_document_is_merged_into_the_link_target) {
  const std::string copy = "Scene (conflicted copy 2024-05-01).md";
  fs::remove(root_ / "Scene.md");
  write_file(root_ / "Research" / "Scene.md", document_text(kScene, "Scene", kSceneOurs, {{"AAAAAAAA", 2}}));
  fs::create_symlink(fs::path("Research") / "Scene.md", root_ / "Scene.md");
  ASSERT_TRUE(project_manager::write_sync_base(cache_, kScene, document_text(kScene, "Scene", kSceneBase)));
  write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));

  apply(WatchEventKind::Created, copy);

  EXPECT_TRUE(fs::is_symlink(root_ / "Scene.md"));
  const std::string merged = read_file(root_ / "Research" / "Scene.md");
  EXPECT_NE(merged.find("The harbour was silent."), std::string::npos) << merged;
  EXPECT_NE(merged.find("The boat came in late."), std::string::npos) << merged;
  EXPECT_TRUE(fs_watcher::is_own_write(*registry_, root_ / "Research" / "Scene.md", content_hash(merged)));
}

TEST_F(WatcherReactionTest, a_merged_copy_never_replaces_an_earlier_one_under_conflicts) {
  const std::string copy = "Scene (conflicted copy).md";
  write_file(root_ / "conflicts" / copy, "an earlier copy\n");
  ASSERT_TRUE(project_manager::write_sync_base(cache_, kScene, document_text(kScene, "Scene", kSceneBase)));
  write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
  apply(WatchEventKind::Created, copy);
  EXPECT_NE(read_file(root_ / "Scene.md").find("The boat came in late."), std::string::npos);
  EXPECT_EQ(read_file(root_ / "conflicts" / copy), "an earlier copy\n");
  EXPECT_TRUE(fs::exists(root_ / copy));
}

// Another editor's or a sync's version is what the writer searches for: the index follows the
// file, not the text the application saved last.
TEST_F(WatcherReactionTest, the_index_follows_documents_changed_added_and_removed_outside) {
  open_index();
  ASSERT_EQ(found("night"), std::vector<std::string>{"Part One/Chapter 1.md"});

  const std::string edited = document_text(kChapter, "Chapter 1", "It was a bright morning at the quay.\n");
  write_file(root_ / "Part One" / "Chapter 1.md", edited);
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  EXPECT_TRUE(found("night").empty());
  EXPECT_EQ(found("morning"), std::vector<std::string>{"Part One/Chapter 1.md"});
  auto row = row_at("Part One/Chapter 1.md");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ulid, kChapter);
  EXPECT_EQ(row->content_hash, content_hash(edited));
  EXPECT_EQ(row->word_count, static_cast<std::int64_t>(util_io::count_words(edited)));

  write_file(root_ / "Part One" / "Chapter 2.md", "The lighthouse keeper slept.\n");
  apply(WatchEventKind::Created, "Part One/Chapter 2.md");
  EXPECT_EQ(found("lighthouse"), std::vector<std::string>{"Part One/Chapter 2.md"});
  auto added = node_at("Part One/Chapter 2.md");
  row = row_at("Part One/Chapter 2.md");
  ASSERT_TRUE(added && row);
  EXPECT_EQ(row->ulid, added->ulid);
  EXPECT_EQ(row->parent_ulid, std::optional<std::string>(kFolder));  // search by folder finds it

  // Gone by a removal, and gone by the time a late edit of it is looked at.
  fs::remove(root_ / "Part One" / "Chapter 2.md");
  apply(WatchEventKind::Removed, "Part One/Chapter 2.md");
  fs::remove(root_ / "Part One" / "Chapter 1.md");
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  EXPECT_TRUE(found("lighthouse").empty());
  EXPECT_TRUE(found("morning").empty());
  EXPECT_FALSE(row_at("Part One/Chapter 2.md"));
  EXPECT_FALSE(row_at("Part One/Chapter 1.md"));
  EXPECT_TRUE(node_at("Part One/Chapter 1.md"));  // documents that disappear keep their nodes
  EXPECT_TRUE(node_at("Part One/Chapter 2.md"));

  // The events are those of the reactions alone.
  EXPECT_EQ(events_->names(), (std::vector<std::string>{std::string(kDocumentChangedEvent), std::string(kNodeAddedEvent)}));
}

// An entry's tags and craft keys feed the story bible's filters and panels: an outside edit of
// them counts as one made in the application.
TEST_F(WatcherReactionTest, a_story_bible_entry_edited_outside_has_its_tags_and_craft_rows_follow) {
  constexpr std::string_view kBible = "01HZZZZZZZZZZZZZZZZZZBIBLE";
  constexpr std::string_view kAna = "01HZZZZZZZZZZZZZZZZZZZZANA";
  {
    auto binder = binder_->project.lock_ignoring_poison();
    (void)binder_model::insert_node(**binder, node(kBible, "StoryBible", NodeKind::folder));
    (void)binder_model::insert_node(**binder, node(kAna, "Ana", NodeKind::document, std::string(kBible)));
    ASSERT_TRUE(save_binder_layout(**binder));
  }
  const auto entry = [&](std::string_view tag, std::string_view scaffold) {
    return "---\nid: " + std::string(kAna) + "\ntitle: \"Ana\"\ntype: character\ntags:\n  - " + std::string(tag) +
           "\nscaffolded_by: \"" + std::string(scaffold) + "\"\n---\n\nAna sails.\n";
  };
  write_file(root_ / "StoryBible" / "Ana.md", entry("brave", "character:hero"));
  open_index();
  const auto tagged = [&](std::string tag) {
    auto index = search_->lock_index_ignoring_poison();
    const std::string tags[] = {std::move(tag)};
    auto ulids = db_index::nodes_with_all_keywords(**index, tags);
    EXPECT_TRUE(ulids);
    return ulids ? *ulids : std::vector<std::string>{};
  };
  const auto scaffolds = [&] {
    auto index = search_->lock_index_ignoring_poison();
    auto applied = db_index::applied_methodologies(**index);
    EXPECT_TRUE(applied);
    return applied ? *applied : std::vector<db_index::AppliedMethodology>{};
  };
  ASSERT_EQ(tagged("brave"), std::vector<std::string>{std::string(kAna)});
  ASSERT_EQ(scaffolds(), (std::vector<db_index::AppliedMethodology>{{"character", "hero"}}));

  write_file(root_ / "StoryBible" / "Ana.md", entry("fearful", "plot:three-act"));
  apply(WatchEventKind::Modified, "StoryBible/Ana.md");
  EXPECT_TRUE(tagged("brave").empty());
  EXPECT_EQ(tagged("fearful"), std::vector<std::string>{std::string(kAna)});
  EXPECT_EQ(scaffolds(), (std::vector<db_index::AppliedMethodology>{{"plot", "three-act"}}));
}

// A canvas is found by its name and an image by its title: the rows follow their files as a
// document's do, and an image's row goes with its node.
TEST_F(WatcherReactionTest, canvases_changed_or_added_outside_and_images_deleted_outside_have_their_rows_follow) {
  constexpr std::string_view kMap = "01HZZZZZZZZZZZZZZZZZZZZMAP";
  const auto canvas = [](std::string_view id, std::string_view name) {
    return R"({"header":{"canvasId":")" + std::string(id) + R"(","kind":"timeline","name":")" + std::string(name) +
           R"("},"nodes":[],"viewport":{"x":0.0,"y":0.0,"zoom":1.0}})";
  };
  write_file(root_ / "Part One" / "Map.flow.json", canvas(kMap, "Map"));
  {
    auto binder = binder_->project.lock_ignoring_poison();
    (void)binder_model::insert_node(**binder, node(kMap, "Map", NodeKind::canvas, std::string(kFolder)));
    ASSERT_TRUE(save_binder_layout(**binder));
  }
  open_index();
  ASSERT_TRUE(row_at("cover.png"));
  ASSERT_EQ(found("Map"), std::vector<std::string>{"Part One/Map.flow.json"});

  const std::string renamed = canvas(kMap, "Harbour chart");
  write_file(root_ / "Part One" / "Map.flow.json", renamed);
  apply(WatchEventKind::Modified, "Part One/Map.flow.json");
  write_file(root_ / "Tides.flow.json", canvas("01HZZZZZZZZZZZZZZZZZZTIDES", "Tide table"));
  apply(WatchEventKind::Created, "Tides.flow.json");
  fs::remove(root_ / "cover.png");
  apply(WatchEventKind::Removed, "cover.png");

  EXPECT_EQ(found("chart"), std::vector<std::string>{"Part One/Map.flow.json"});
  auto map = row_at("Part One/Map.flow.json");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->ulid, kMap);
  EXPECT_EQ(map->content_hash, content_hash(renamed));
  EXPECT_EQ(map->parent_ulid, std::optional<std::string>(kFolder));
  EXPECT_EQ(found("tide"), std::vector<std::string>{"Tides.flow.json"});
  EXPECT_FALSE(node_at("cover.png"));
  EXPECT_FALSE(row_at("cover.png"));
  auto index = search_->lock_index_ignoring_poison();
  EXPECT_FALSE(db_index::node_by_ulid(**index, kCover));
}

// A canvas deleted outside keeps its node, as a document does, but not its row: the search and
// the listings would still offer a canvas that is no longer there. Whichever road brings the news.
TEST_F(WatcherReactionTest, a_canvas_deleted_outside_keeps_its_node_but_not_its_row) {
  constexpr std::string_view kMap = "01HZZZZZZZZZZZZZZZZZZZZMAP";
  const std::string rel = "Part One/Map.flow.json";
  const std::string text = R"({"header":{"canvasId":")" + std::string(kMap) +
                           R"(","kind":"timeline","name":"Harbour chart"},"nodes":[],"viewport":{"x":0.0,"y":0.0,"zoom":1.0}})";
  write_file(root_ / rel, text);
  {
    auto binder = binder_->project.lock_ignoring_poison();
    (void)binder_model::insert_node(**binder, node(kMap, "Map", NodeKind::canvas, std::string(kFolder)));
    ASSERT_TRUE(save_binder_layout(**binder));
  }
  open_index();
  const struct {
    const char* road;
    WatchEventKind kind;
  } roads[] = {{"its removal", WatchEventKind::Removed},
               {"a late edit of it", WatchEventKind::Modified},
               {"the comparison after lost events", WatchEventKind::Rescan}};
  for (const auto& c : roads) {
    write_file(root_ / rel, text);
    apply(WatchEventKind::Modified, rel);
    ASSERT_EQ(found("chart"), std::vector<std::string>{rel}) << c.road;
    fs::remove(root_ / rel);
    apply(c.kind, c.kind == WatchEventKind::Rescan ? std::string() : rel);
    EXPECT_TRUE(found("chart").empty()) << c.road;
    EXPECT_FALSE(row_at(rel)) << c.road;
    EXPECT_TRUE(node_at(rel)) << c.road;
  }
}

// Events the kernel dropped are made good by comparing the folder with the binder and the
// index: what changed meanwhile arrives as the events would have brought it, and the page
// reloads its binder. A comparison that finds nothing sends nothing.
TEST_F(WatcherReactionTest, after_lost_events_the_folder_is_compared_and_the_page_reloads_its_binder) {
  open_index();
  write_file(root_ / "Part One" / "Chapter 1.md", document_text(kChapter, "Chapter 1", "A bright morning.\n"));
  write_file(root_ / "Part One" / "Chapter 2.md", "The lighthouse keeper slept.\n");
  fs::remove(root_ / "cover.png");
  const std::string layout_before = layout_text();

  apply_watcher_batch(task(), WatchEvent{WatchEventKind::Rescan, root_});
  const std::vector<std::string> names = events_->names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "binder-reload");
  EXPECT_TRUE(events_->events().back().payload.is_null());
  EXPECT_EQ(std::count(names.begin(), names.end(), "binder-reload"), 1);
  EXPECT_EQ(found("morning"), std::vector<std::string>{"Part One/Chapter 1.md"});
  EXPECT_EQ(changes_of("Part One/Chapter 1.md").size(), 1u);
  EXPECT_TRUE(changes_of("Scene.md").empty());  // unchanged
  auto added = node_at("Part One/Chapter 2.md");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->parent_ulid, std::optional<std::string>(kFolder));
  EXPECT_EQ(found("lighthouse"), std::vector<std::string>{"Part One/Chapter 2.md"});
  EXPECT_FALSE(node_at("cover.png"));
  EXPECT_NE(layout_text(), layout_before);

  const std::size_t sent = events_->events().size();
  apply_watcher_batch(task(), WatchEvent{WatchEventKind::Rescan, root_});
  EXPECT_EQ(events_->events().size(), sent);
}

// A document the application made has no row until its first save; a file written over it that
// carries another document's id must not carry that document's row off to it.
TEST_F(WatcherReactionTest, an_outside_file_claiming_another_documents_id_leaves_that_row_alone) {
  constexpr std::string_view kNew = "01HZZZZZZZZZZZZZZZZZZZNEW3";
  open_index();
  {
    auto binder = binder_->project.lock_ignoring_poison();
    (void)binder_model::insert_node(**binder, node(kNew, "Chapter 3", NodeKind::document, std::string(kFolder)));
  }
  write_file(root_ / "Part One" / "Chapter 3.md", document_text(kScene, "Scene", "A copy of the harbour scene.\n"));
  apply(WatchEventKind::Modified, "Part One/Chapter 3.md");
  auto scene = row_at("Scene.md");
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->ulid, kScene);
  EXPECT_EQ(found("silent"), std::vector<std::string>{"Scene.md"});
  EXPECT_TRUE(found("copy").empty());
}

// Paths that never become nodes, and the application's own writes, leave the index as it was.
TEST_F(WatcherReactionTest, changes_that_are_no_outside_edit_of_a_document_leave_the_index_alone) {
  write_file(root_ / "Trash" / "Old.md", document_text("01HZZZZZZZZZZZZZZZZZZZOLD1", "Old", "Trashed quince.\n"));
  open_index();
  const std::string own = document_text(kChapter, "Chapter 1", "Saved by the application: quince.\n");
  write_file(root_ / "Part One" / "Chapter 1.md", own);
  fs_watcher::record_own_write(*registry_, root_ / "Part One" / "Chapter 1.md", content_hash(own));
  write_file(root_ / "Notes.txt", "quince\n");
  apply(WatchEventKind::Modified, "Part One/Chapter 1.md");
  apply(WatchEventKind::Modified, "Trash/Old.md");
  apply(WatchEventKind::Created, "Notes.txt");
  EXPECT_TRUE(found("quince").empty());
  EXPECT_EQ(found("night"), std::vector<std::string>{"Part One/Chapter 1.md"});
  EXPECT_FALSE(row_at("Trash/Old.md"));
  EXPECT_FALSE(row_at("Notes.txt"));
}

// The merged text is the document's; the copy kept under conflicts/ is no document of the project.
TEST_F(WatcherReactionTest, a_merged_conflict_copy_is_searchable_in_its_document_only) {
  open_index();
  ASSERT_TRUE(project_manager::write_sync_base(cache_, kScene, document_text(kScene, "Scene", kSceneBase)));
  const std::string copy = "Scene (conflicted copy 2024-05-01).md";
  write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
  apply(WatchEventKind::Created, copy);
  apply(WatchEventKind::Created, "conflicts/" + copy);
  ASSERT_TRUE(fs::exists(root_ / "conflicts" / copy));
  EXPECT_EQ(found("late"), std::vector<std::string>{"Scene.md"});
  EXPECT_EQ(found("silent"), std::vector<std::string>{"Scene.md"});
  auto row = row_at("Scene.md");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ulid, kScene);
  EXPECT_EQ(row->content_hash, content_hash(read_file(root_ / "Scene.md")));
  EXPECT_FALSE(row_at("conflicts/" + copy));
}

// A document renamed or moved by another program: its node follows the file, so that the
// editor's next save goes to the new name instead of bringing the old one back beside it.
struct MoveCase {
  const char* how;
  std::string to;
  bool created_first;  // the new name reported before the old one's removal
  std::optional<std::string> parent;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.how; }

class WatcherMoveTest : public WatcherReactionTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(WatcherMoveTest, a_document_renamed_or_moved_outside_takes_its_node_and_rows_along) {
  const MoveCase& c = GetParam();
  open_index();
  const std::string from = "Part One/Chapter 1.md";
  fs::rename(root_ / from, root_ / c.to);
  if (c.created_first) apply(WatchEventKind::Created, c.to);
  apply(WatchEventKind::Removed, from);
  if (!c.created_first) apply(WatchEventKind::Created, c.to);

  auto moved = node_at(c.to);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->ulid, kChapter);
  EXPECT_EQ(moved->title, "Outside");
  EXPECT_EQ(moved->parent_ulid, c.parent);
  EXPECT_FALSE(node_at(from));
  EXPECT_EQ(node_count(), 4u);
  EXPECT_NE(layout_text().find("\"" + c.to + "\""), std::string::npos);
  EXPECT_EQ(layout_text().find(from), std::string::npos);
  // The page drops the node it knew and takes it at its new place.
  ASSERT_EQ(events_->names(), (std::vector<std::string>{std::string(kNodeRemovedEvent), std::string(kNodeAddedEvent)}));
  EXPECT_EQ(events_->events()[0].payload["ulid"], kChapter);
  EXPECT_EQ(events_->events()[1].payload["node"]["ulid"], kChapter);
  EXPECT_EQ(events_->events()[1].payload["node"]["disk_path"], c.to);
  EXPECT_EQ(found("night"), std::vector<std::string>{c.to});
  auto row = row_at(c.to);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ulid, kChapter);
  EXPECT_EQ(row->parent_ulid, c.parent);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, WatcherMoveTest,
    ::testing::Values(MoveCase{"renamed_in_its_folder", "Part One/Outside.md", false, std::string(kFolder)},
                      MoveCase{"moved_to_the_top", "Outside.md", false, std::nullopt},
                      MoveCase{"new_name_reported_first", "Part One/Outside.md", true, std::string(kFolder)}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.how); });

// The wiki links of a document moved outside are its text's, wherever the file went; the links
// of other documents to it name its id, which the move keeps.
TEST_F(WatcherReactionTest, a_document_moved_outside_keeps_its_wiki_links_and_the_links_to_it) {
  const std::string from = "Part One/Chapter 1.md", to = "Part One/Outside.md";
  const auto linking = [](std::string_view target, std::string_view title) {
    return "Night fell on <!--wl:" + std::string(target) + "|" + std::string(title) + "-->.\n";
  };
  write_file(root_ / from, document_text(kChapter, "Chapter 1", linking(kScene, "Scene")));
  write_file(root_ / "Scene.md", document_text(kScene, "Scene", linking(kChapter, "Chapter 1")));
  open_index();
  // The rows the last saves of the two documents wrote.
  const auto links = [&](std::string_view sql, std::string_view ulid) {
    auto index = search_->lock_index_ignoring_poison();
    auto rows = db_index::query_rows(**index, sql, {std::string(ulid)},
                                     [](const db_index::Row& r) { return r.text(0); });
    EXPECT_TRUE(rows);
    return rows ? *rows : std::vector<std::string>{};
  };
  {
    auto index = search_->lock_index_ignoring_poison();
    ASSERT_TRUE((*index)->execute("INSERT INTO story_link (src_ulid, target_ulid) VALUES (?1, ?2), (?2, ?1)",
                                  {std::string(kChapter), std::string(kScene)}));
  }
  const std::string from_chapter = "SELECT target_ulid FROM story_link WHERE src_ulid = ?1";
  const std::string to_chapter = "SELECT src_ulid FROM story_link WHERE target_ulid = ?1";

  fs::rename(root_ / from, root_ / to);
  apply(WatchEventKind::Removed, from);
  EXPECT_FALSE(row_at(from));  // the gone name's row went before the new name was seen
  apply(WatchEventKind::Created, to);
  ASSERT_TRUE(node_at(to));
  EXPECT_EQ(links(from_chapter, kChapter), std::vector<std::string>{std::string(kScene)});
  EXPECT_EQ(links(to_chapter, kChapter), std::vector<std::string>{std::string(kScene)});

  // An outside edit that links elsewhere: the rows follow the text.
  write_file(root_ / to, document_text(kChapter, "Chapter 1", linking(kCover, "cover")));
  apply(WatchEventKind::Modified, to);
  EXPECT_EQ(links(from_chapter, kChapter), std::vector<std::string>{std::string(kCover)});
}

// A theme's appearances are rows of the scenes it names. A scene moved outside keeps them, as a
// move in the binder does, although the row of its gone name went before the new name was seen.
TEST_F(WatcherReactionTest, a_scene_moved_outside_keeps_the_themes_that_appear_in_it) {
  constexpr std::string_view kBible = "01HZZZZZZZZZZZZZZZZZZBIBLE";
  constexpr std::string_view kHarbour = "01HZZZZZZZZZZZZZZZZZHARBOR";
  constexpr std::string_view kGrief = "01HZZZZZZZZZZZZZZZZZZGRIEF";
  {
    auto binder = binder_->project.lock_ignoring_poison();
    (void)binder_model::insert_node(**binder, node(kBible, "StoryBible", NodeKind::folder));
    (void)binder_model::insert_node(**binder, node(kHarbour, "Harbour", NodeKind::document, std::string(kBible)));
    (void)binder_model::insert_node(**binder, node(kGrief, "Grief", NodeKind::document, std::string(kBible)));
    ASSERT_TRUE(save_binder_layout(**binder));
  }
  write_file(root_ / "StoryBible" / "Harbour.md",
             "---\nid: " + std::string(kHarbour) + "\ntitle: \"Harbour\"\ntype: scene\n---\n\nThe boat came in.\n");
  write_file(root_ / "StoryBible" / "Grief.md", "---\nid: " + std::string(kGrief) +
                                                    "\ntitle: \"Grief\"\ntype: theme\nappears_in:\n  - scene: " +
                                                    std::string(kHarbour) + "\n    meaning: loss\n---\n\nGrief.\n");
  open_index();
  const auto themes = [&] {
    auto index = search_->lock_index_ignoring_poison();
    auto links = db_index::craft_links_of(**index, kHarbour);
    EXPECT_TRUE(links);
    return links ? *links : std::vector<db_index::ThemeLink>{};
  };
  const std::vector<db_index::ThemeLink> before{{std::string(kGrief), "loss"}};
  ASSERT_EQ(themes(), before);

  fs::rename(root_ / "StoryBible" / "Harbour.md", root_ / "StoryBible" / "Quay.md");
  apply(WatchEventKind::Removed, "StoryBible/Harbour.md");
  EXPECT_FALSE(row_at("StoryBible/Harbour.md"));  // gone, and the themes' rows of it with it
  apply(WatchEventKind::Created, "StoryBible/Quay.md");
  auto moved = row_at("StoryBible/Quay.md");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->ulid, kHarbour);
  EXPECT_EQ(themes(), before);
}

// A save already on its way when another program renamed the document, the node having followed
// the file: it lands in the file the node names, instead of bringing the old name back beside it
// with the newest words while the binder opens the older ones under the new name.
TEST_F(WatcherReactionTest, a_save_on_its_way_when_the_document_moved_outside_follows_its_node) {
  const std::string from = "Part One/Chapter 1.md", to = "Part One/Outside.md";
  const std::string read_hash = content_hash(read_file(root_ / from));
  fs::rename(root_ / from, root_ / to);
  apply(WatchEventKind::Removed, from);
  apply(WatchEventKind::Created, to);
  ASSERT_TRUE(node_at(to));

  auto saved = save_chapter(from, "It was a long night.\n", read_hash);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_FALSE(fs::exists(root_ / from));
  EXPECT_EQ(content_hash(read_file(root_ / to)), *saved);
  EXPECT_NE(read_file(root_ / to).find("It was a long night."), std::string::npos);
  EXPECT_EQ(node_at(to)->ulid, kChapter);
  ASSERT_EQ(changes_of(to).size(), 1u);
  EXPECT_EQ(changes_of(to)[0].payload["new_hash"], *saved);
}

// Another connection of the index (an open's rebuild in another window) holds its write lock
// longer than the busy time-out while rows of an outside edit and of a save wait in the queue:
// they are written once it lets go, instead of being dropped with "database is locked".
TEST_F(WatcherReactionTest, rows_queued_while_another_connection_holds_the_index_are_written_when_it_lets_go) {
  open_index();
  {
    auto index = search_->lock_index_ignoring_poison();
    ASSERT_TRUE((*index)->execute_batch("PRAGMA busy_timeout = 50"));
  }
  auto other = db_index::open_index(dir_.path() / "index.sqlite");
  ASSERT_TRUE(other) << other.error().message();
  const std::string chapter = "Part One/Chapter 1.md";
  struct Change {
    const char* how;
    std::string word;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"an outside edit", "tide",
       [&] {
         write_file(root_ / chapter, document_text(kChapter, "Chapter 1", "The tide turned.\n"));
         apply(WatchEventKind::Modified, chapter);
       }},
      {"a save", "lanterns",
       [&] {
         auto saved = save_chapter(chapter, "The lanterns were lit.\n", content_hash(read_file(root_ / chapter)));
         EXPECT_TRUE(saved) << saved.error().message;
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.how);
    util_io::testing::LogCapture log;
    ASSERT_TRUE(other->execute_batch("BEGIN IMMEDIATE"));
    change.make();
    // Held until the rows were refused the lock at least once.
    const bool refused = wait_until([&] {
      for (const util_io::LogRecord& record : log.records()) {
        if (record.message.find("database is locked") != std::string::npos) return true;
      }
      return false;
    });
    ASSERT_TRUE(other->execute_batch("COMMIT"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(found(change.word), std::vector<std::string>{chapter});
    auto row = row_at(chapter);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content_hash, content_hash(read_file(root_ / chapter)));
  }
}

// A save that lands before the watcher told of an outside rename (or removal) of its document,
// the node still naming the gone file. Written at the old name, the newest words would sit
// beside the renamed file under one id, and the renamed file, its id taken, would come back as
// a second document with the older text.
struct RaceCase {
  const char* how;
  std::string to;          // where the file went; empty: deleted
  bool edited_outside;     // the renamed file's text changed as well
  bool saved;              // the save succeeds; otherwise it answers the conflict
  std::string written;     // the file holding the save's words; empty: none
  std::string node_path;   // where the chapter's node is afterwards
  std::size_t nodes = 4;   // the binder's nodes afterwards
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.how; }

class SaveRacingRenameTest : public WatcherReactionTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(SaveRacingRenameTest, a_save_before_the_watcher_saw_the_rename_leaves_one_file_with_the_id) {
  const RaceCase& c = GetParam();
  const std::string from = "Part One/Chapter 1.md";
  const std::string words = "It was a long night.\n";
  open_index();
  const std::string read_hash = content_hash(read_file(root_ / from));
  if (c.to.empty()) {
    fs::remove(root_ / from);
  } else {
    fs::create_directories((root_ / c.to).parent_path());
    fs::rename(root_ / from, root_ / c.to);
    if (c.edited_outside) write_file(root_ / c.to, document_text(kChapter, "Chapter 1", "It was day.\n"));
  }
  const std::string outside_text = c.to.empty() ? std::string() : read_file(root_ / c.to);

  auto saved = save_chapter(from, words, read_hash);
  // The watcher's events of the change arrive after the save.
  apply(WatchEventKind::Removed, from);
  if (!c.to.empty()) apply(WatchEventKind::Created, c.to);

  ASSERT_EQ(saved.has_value(), c.saved) << (saved ? *saved : saved.error().message);
  const std::vector<std::string> holders = files_carrying(kChapter);
  ASSERT_EQ(holders.size(), 1u) << ::testing::PrintToString(holders);
  if (c.saved) {
    EXPECT_EQ(holders.front(), c.written);
    EXPECT_EQ(content_hash(read_file(root_ / c.written)), *saved);
    EXPECT_NE(read_file(root_ / c.written).find(words), std::string::npos);
    ASSERT_FALSE(changes_of(c.written).empty());
    EXPECT_EQ(changes_of(c.written).back().payload["new_hash"], *saved);
  } else {
    EXPECT_EQ(saved.error().kind, ErrorKind::conflict);
    EXPECT_EQ(holders.front(), c.to);
    EXPECT_EQ(read_file(root_ / c.to), outside_text);  // the outside words stay as they were
  }
  auto chapter = node_at(c.node_path);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->ulid, kChapter);
  EXPECT_EQ(node_count(), c.nodes);
  if (c.saved && c.node_path == c.written) {
    EXPECT_EQ(found("long"), std::vector<std::string>{c.written});
    auto row = row_at(c.written);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->ulid, kChapter);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Races, SaveRacingRenameTest,
    ::testing::Values(
        RaceCase{"renamed_in_its_folder", "Part One/Outside.md", false, true, "Part One/Outside.md", "Part One/Outside.md"},
        RaceCase{"moved_to_the_top", "Outside.md", false, true, "Outside.md", "Outside.md"},
        // A folder the binder had no node for gets one, and the node follows the file into it.
        RaceCase{"moved_below_a_folder_without_a_node", "Drafts/Outside.md", false, true, "Drafts/Outside.md",
                 "Drafts/Outside.md", 5},
        RaceCase{"renamed_and_edited_outside", "Part One/Outside.md", true, false, "", "Part One/Outside.md"},
        // No file carries the id: the save's words make the file again where it was.
        RaceCase{"deleted_outside", "", false, true, "Part One/Chapter 1.md", "Part One/Chapter 1.md"}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.how); });

// Of two files carrying the id (the renamed one and a copy beside it), the one holding the
// version the writer read is the document.
TEST_F(WatcherReactionTest, a_save_racing_a_rename_beside_a_copy_goes_to_the_version_it_read) {
  const std::string from = "Part One/Chapter 1.md", to = "Part One/Outside.md";
  const std::string read_hash = content_hash(read_file(root_ / from));
  fs::rename(root_ / from, root_ / to);
  const std::string copy = document_text(kChapter, "Chapter 1", "An older draft.\n");
  write_file(root_ / "Draft.md", copy);
  auto saved = save_chapter(from, "It was a long night.\n", read_hash);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_FALSE(fs::exists(root_ / from));
  EXPECT_EQ(content_hash(read_file(root_ / to)), *saved);
  EXPECT_EQ(read_file(root_ / "Draft.md"), copy);
}

// A save that turned the hash check off read no version: the renamed file, edited outside since,
// is not overwritten by it; the save makes the file it names, and both texts are kept.
TEST_F(WatcherReactionTest, a_save_without_the_version_it_read_never_overwrites_the_renamed_file) {
  const std::string from = "Part One/Chapter 1.md", to = "Part One/Outside.md";
  fs::rename(root_ / from, root_ / to);
  apply(WatchEventKind::Removed, from);
  apply(WatchEventKind::Created, to);
  ASSERT_TRUE(node_at(to));
  const std::string outside = document_text(kChapter, "Chapter 1", "Edited in another program.\n");
  write_file(root_ / to, outside);

  auto saved = save_chapter(from, "It was a long night.\n", "");
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(read_file(root_ / to), outside);
  EXPECT_EQ(content_hash(read_file(root_ / from)), *saved);
}

// A folder renamed outside has no id of its own: it is the folder whose files went with it, the
// documents under its node found below the new name with their ids. The page is told of the
// folder and of each node below it at its new place.
TEST_F(WatcherReactionTest, a_folder_renamed_outside_takes_its_node_and_the_documents_in_it_along) {
  open_index();
  fs::rename(root_ / "Part One", root_ / "Part Two");
  apply(WatchEventKind::Removed, "Part One");
  apply(WatchEventKind::Created, "Part Two");

  auto folder = node_at("Part Two");
  auto chapter = node_at("Part Two/Chapter 1.md");
  ASSERT_TRUE(folder && chapter);
  EXPECT_EQ(folder->ulid, kFolder);
  EXPECT_EQ(folder->title, "Part Two");
  EXPECT_EQ(chapter->ulid, kChapter);
  EXPECT_FALSE(node_at("Part One"));
  EXPECT_EQ(node_count(), 4u);
  EXPECT_EQ(layout_text().find("Part One"), std::string::npos);
  ASSERT_EQ(events_->names(), (std::vector<std::string>{std::string(kNodeRemovedEvent), std::string(kNodeAddedEvent),
                                                        std::string(kNodeAddedEvent)}));
  EXPECT_EQ(events_->events()[0].payload["ulid"], kFolder);
  EXPECT_EQ(events_->events()[1].payload["node"]["disk_path"], "Part Two");
  EXPECT_EQ(events_->events()[2].payload["node"]["disk_path"], "Part Two/Chapter 1.md");
  EXPECT_EQ(events_->events()[2].payload["node"]["parent_ulid"], kFolder);
  EXPECT_EQ(found("night"), std::vector<std::string>{"Part Two/Chapter 1.md"});
  auto row = row_at("Part Two");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->ulid, kFolder);
  EXPECT_EQ(row_at("Part Two/Chapter 1.md")->parent_ulid, std::optional<std::string>(kFolder));
}

// A new folder is no move: beside the folder it copies, or holding nothing of a gone one.
TEST_F(WatcherReactionTest, a_copied_or_unrelated_new_folder_is_no_move) {
  fs::copy(root_ / "Part One", root_ / "Part Copy", fs::copy_options::recursive);
  apply(WatchEventKind::Created, "Part Copy");
  fs::remove_all(root_ / "Part Copy");
  fs::rename(root_ / "Part One", root_ / "Away");
  fs::create_directory(root_ / "Drafts");
  write_file(root_ / "Drafts" / "Chapter 1.md", "Another chapter, no id.\n");
  apply(WatchEventKind::Removed, "Part One");
  apply(WatchEventKind::Created, "Drafts");
  EXPECT_EQ(node_at("Part One")->ulid, kFolder);
  EXPECT_EQ(node_at("Part One/Chapter 1.md")->ulid, kChapter);
  EXPECT_FALSE(node_at("Part Copy"));
  EXPECT_FALSE(node_at("Drafts"));
  EXPECT_TRUE(events_->events().empty());
}

// Only a file that left its old name is a move: a copy beside it, or a file whose old name holds
// a file again, leaves the node where it is.
TEST_F(WatcherReactionTest, a_copy_a_replaced_original_or_a_move_out_of_the_binder_moves_no_node) {
  const std::string from = "Part One/Chapter 1.md";
  fs::copy_file(root_ / from, root_ / "Copy.md");
  apply(WatchEventKind::Created, "Copy.md");
  fs::rename(root_ / from, root_ / "Part One/Outside.md");
  write_file(root_ / from, document_text(kChapter, "Chapter 1", "Back again.\n"));
  apply(WatchEventKind::Removed, from);
  apply(WatchEventKind::Created, "Part One/Outside.md");
  EXPECT_EQ(node_at(from)->ulid, kChapter);
  EXPECT_FALSE(node_at("Copy.md"));
  EXPECT_FALSE(node_at("Part One/Outside.md"));
  EXPECT_TRUE(events_named(kNodeRemovedEvent).empty());
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
}

// A document moved outside into folders the binder has no node for yet: their nodes are made
// (each announced, top first, before the document's), the node follows the file into the last,
// and the index rows with it; a save then lands in the moved file. A folder whose name cannot
// name it back leaves the node where it was.
TEST_F(WatcherReactionTest, a_document_moved_into_a_new_folder_takes_the_folder_into_the_binder) {
  const std::string from = "Part One/Chapter 1.md";
  struct Case {
    std::string to;
    std::vector<std::string> folders;  // the folder nodes made, top first; none: no move
  };
  const Case cases[] = {
      {"Part Two/Chapter 1.md", {"Part Two"}},
      {"Part One/Drafts/Old/Chapter 1.md", {"Part One/Drafts", "Part One/Drafts/Old"}},
      {"Part One/Caf\xe9/Chapter 1.md", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // A fresh project each time.
    search_ = std::make_shared<SearchState>();
    events_ = std::make_shared<RecordingEmitter>();
    binder_ = std::make_shared<BinderState>();
    fs::remove_all(root_);
    for (const char* name : {"index.sqlite", "index.sqlite-wal", "index.sqlite-shm"}) fs::remove(dir_.path() / name);
    SetUp();
    open_index();
    const std::size_t nodes_before = node_count();
    fs::create_directories((root_ / c.to).parent_path());
    fs::rename(root_ / from, root_ / c.to);
    // As the watcher reports them: each new folder, top first, then the file's move.
    std::vector<std::string> new_folders;
    for (std::string folder = fs::path(c.to).parent_path().generic_string(); !folder.empty() && folder != "Part One";
         folder = fs::path(folder).parent_path().generic_string()) {
      new_folders.insert(new_folders.begin(), folder);
    }
    for (const std::string& folder : new_folders) apply(WatchEventKind::Created, folder);
    apply(WatchEventKind::Removed, from);
    apply(WatchEventKind::Created, c.to);

    if (c.folders.empty()) {
      ASSERT_TRUE(node_at(from));
      EXPECT_EQ(node_at(from)->ulid, kChapter);
      EXPECT_EQ(node_count(), nodes_before);
      EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
      continue;
    }
    auto chapter = node_at(c.to);
    ASSERT_TRUE(chapter);
    EXPECT_EQ(chapter->ulid, kChapter);
    EXPECT_FALSE(node_at(from));
    EXPECT_EQ(node_count(), nodes_before + c.folders.size());
    std::optional<std::string> parent = c.folders.front().starts_with("Part One/") ? std::optional(std::string(kFolder))
                                                                                  : std::nullopt;
    std::vector<std::string> expected_events{std::string(kNodeRemovedEvent)};
    for (const std::string& folder_rel : c.folders) {
      auto folder = node_at(folder_rel);
      ASSERT_TRUE(folder) << folder_rel;
      EXPECT_EQ(folder->kind, NodeKind::folder);
      EXPECT_EQ(folder->title, fs::path(folder_rel).filename().string());
      EXPECT_EQ(folder->parent_ulid, parent);
      auto row = row_at(folder_rel);
      ASSERT_TRUE(row) << folder_rel;
      EXPECT_EQ(row->ulid, folder->ulid);
      EXPECT_EQ(row->kind, "folder");
      parent = folder->ulid;
      expected_events.emplace_back(kNodeAddedEvent);
    }
    EXPECT_EQ(chapter->parent_ulid, parent);
    expected_events.emplace_back(kNodeAddedEvent);
    ASSERT_EQ(events_->names(), expected_events);
    for (std::size_t i = 0; i < c.folders.size(); ++i) {
      EXPECT_EQ(events_->events()[i + 1].payload["node"]["disk_path"], c.folders[i]);
    }
    EXPECT_EQ(events_->events().back().payload["node"]["disk_path"], c.to);
    EXPECT_NE(layout_text().find(c.folders.back()), std::string::npos);
    EXPECT_EQ(found("night"), std::vector<std::string>{c.to});
    EXPECT_EQ(row_at(c.to)->parent_ulid, parent);

    // The editor's next save, made before it heard of the move, goes to the moved file.
    auto saved = save_chapter(from, "It was morning.\n", content_hash(read_file(root_ / c.to)));
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(files_carrying(kChapter), std::vector<std::string>{c.to});
    EXPECT_EQ(document_io::read_document(root_ / c.to)->body, "It was morning.\n");
  }
}

// ---- behind a real watcher ------------------------------------------------------------------

TEST_F(WatcherReactionTest, watched_an_outside_chapter_becomes_a_node) {
  start_watching();
  write_file(root_ / "Chapter 2.md", "Written in another editor.\n");
  ASSERT_TRUE(wait_until([&] { return !events_named(kNodeAddedEvent).empty(); }));
  settle();
  const auto added = events_named(kNodeAddedEvent);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].payload["node"]["title"], "Chapter 2");
  EXPECT_EQ(added[0].payload["node"]["disk_path"], "Chapter 2.md");
  EXPECT_EQ(added[0].payload["node"]["parent_ulid"], nullptr);
  EXPECT_TRUE(node_at("Chapter 2.md"));
}

TEST_F(WatcherReactionTest, watched_an_outside_edit_is_announced_and_an_own_write_is_not) {
  start_watching();
  const fs::path chapter = root_ / "Part One" / "Chapter 1.md";
  const std::string outside = document_text(kChapter, "Chapter 1", "Edited elsewhere.\n");
  write_file(chapter, outside);
  ASSERT_TRUE(wait_until([&] { return !changes_of("Part One/Chapter 1.md").empty(); }));
  settle();
  for (auto& e : changes_of("Part One/Chapter 1.md")) EXPECT_EQ(e.payload["new_hash"], content_hash(outside));

  const std::size_t announced = changes_of("Part One/Chapter 1.md").size();
  const std::string own = document_text(kChapter, "Chapter 1", "Saved by the application.\n");
  fs_watcher::record_own_write(*registry_, chapter, content_hash(own));
  ASSERT_TRUE(util_io::write_atomic(chapter, own));
  settle();
  EXPECT_EQ(changes_of("Part One/Chapter 1.md").size(), announced);
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
}

// The files the binder's create and duplicate and the story bible's new entry write are the
// application's own: the watcher announces them neither as changes (the open editor would read
// its new document again) nor as new nodes.
TEST_F(WatcherReactionTest, watched_files_the_binder_makes_are_announced_as_no_change) {
  start_watching();
  fs_watcher::OwnWriteRegistry* own = registry_.get();
  auto rel_of = [&](const std::string& ulid) {
    auto binder = binder_->project.lock_ignoring_poison();
    auto path = binder_model::node_disk_path(**binder, ulid);
    return path ? binder_model::normalize_rel_path({}, *path) : std::string();
  };
  using Made = std::expected<std::string, CommandError>;
  struct Case {
    const char* what;
    std::function<Made()> make;  // the new top node's ULID
    const char* file = "";       // the file looked at below that node's path ("": the node's own)
  };
  auto ulid_of = [](const auto& reply) -> Made {
    if (!reply) return std::unexpected(reply.error());
    return reply->ulid;
  };
  const Case cases[] = {
      {"a new document",
       [&] { return ulid_of(create_binder_node(*binder_, {std::nullopt, "document", "Chapter 2", std::nullopt}, own)); }},
      {"a new canvas",
       [&] { return ulid_of(create_binder_node(*binder_, {std::string(kFolder), "canvas", "Harbour map", std::nullopt}, own)); }},
      {"a duplicated document", [&] { return duplicate_node(*binder_, *search_, std::string(kScene), std::nullopt, "en", own); }},
      {"a duplicated folder", [&] { return duplicate_node(*binder_, *search_, std::string(kFolder), std::nullopt, "en", own); },
       "/Chapter 1.md"},
      {"a new story-bible entry",
       [&] { return ulid_of(create_story_entry({"character", "Mara", std::nullopt}, *binder_, *search_, own)); }},
  };
  std::vector<std::pair<const char*, std::string>> made;
  for (const Case& c : cases) {
    auto ulid = c.make();
    ASSERT_TRUE(ulid) << c.what << ": " << ulid.error().message;
    made.emplace_back(c.what, rel_of(*ulid) + c.file);
  }
  settle();
  for (const auto& [what, rel] : made) {
    ASSERT_TRUE(fs::exists(root_ / rel)) << what << ": " << rel;
    EXPECT_TRUE(changes_of(rel).empty()) << what << ": " << rel;
  }
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
}

// The binder's renames, moves, trash and restore, and its saves of project.json, are no outside
// change: announced, the page would look at the file again and the index rewrite its rows. Each
// step settles before the next, so that no later step hides its echo.
TEST_F(WatcherReactionTest, watched_the_binders_own_renames_and_moves_are_announced_as_no_change) {
  open_index();
  start_watching();
  fs_watcher::OwnWriteRegistry* own = registry_.get();
  using Done = std::expected<void, CommandError>;
  auto done = [](const auto& reply) -> Done {
    if (!reply) return std::unexpected(reply.error());
    return {};
  };
  std::string part_two;
  struct Step {
    const char* what;
    std::function<Done()> run;
    const char* moved;  // where the node's file or folder is afterwards
  };
  const Step steps[] = {
      {"a document renamed", [&] { return done(rename_binder_node(*binder_, *search_, std::string(kScene), "Harbour", own)); },
       "Harbour.md"},
      {"a document moved into a folder",
       [&] { return done(move_binder_node(*binder_, *search_, std::string(kScene), std::string(kFolder), 0, own)); },
       "Part One/Harbour.md"},
      {"a folder renamed", [&] { return done(rename_binder_node(*binder_, *search_, std::string(kFolder), "Act One", own)); },
       "Act One"},
      {"an image renamed", [&] { return done(rename_binder_node(*binder_, *search_, std::string(kCover), "Front", own)); },
       "Front.png"},
      {"a new folder",
       [&] {
         auto made = create_binder_node(*binder_, {std::nullopt, "folder", "Part Two", std::nullopt}, own);
         if (made) part_two = made->ulid;
         return done(made);
       },
       "Part Two"},
      {"a folder moved into another",
       [&] { return done(move_binder_node(*binder_, *search_, std::string(kFolder), part_two, 0, own)); }, "Part Two/Act One"},
      {"a document trashed", [&] { return done(move_to_trash(*binder_, *search_, std::string(kChapter), own)); },
       "Trash/Chapter 1.md"},
      {"a document restored", [&] { return done(restore_from_trash(*binder_, *search_, std::string(kChapter), own)); },
       "Chapter 1.md"},
  };
  // Everything the page heard but the sentinel's edits.
  auto heard = [&] {
    std::vector<std::string> out;
    for (const auto& e : events_->events()) {
      if (e.name == kDocumentChangedEvent && e.payload["path"] == "sentinel.txt") continue;
      out.push_back(e.name + " " + e.payload.dump());
    }
    return out;
  };
  const std::string layout_before = layout_text();
  for (const Step& step : steps) {
    const std::size_t before = heard().size();
    auto ran = step.run();
    ASSERT_TRUE(ran) << step.what << ": " << ran.error().message;
    ASSERT_TRUE(fs::exists(root_ / step.moved)) << step.what;
    settle();
    const std::vector<std::string> all = heard();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              std::vector<std::string>{})
        << step.what;
  }
  EXPECT_NE(layout_text(), layout_before);
  EXPECT_TRUE(node_at("Part Two/Act One/Harbour.md"));
  EXPECT_EQ(found("harbour"), std::vector<std::string>{"Part Two/Act One/Harbour.md"});

  // Another program's edit of a file the binder moved is still announced, and so is one made
  // just before the binder moved the file, whose echo would otherwise carry it.
  const std::string edited = document_text(kScene, "Harbour", "The lighthouse was dark.\n", {{"AAAAAAAA", 3}});
  write_file(root_ / "Part Two/Act One/Harbour.md", edited);
  ASSERT_TRUE(wait_until([&] { return !changes_of("Part Two/Act One/Harbour.md").empty(); }));
  const std::string raced = document_text(kChapter, "Chapter 1", "It was dawn.\n", {{"AAAAAAAA", 2}});
  write_file(root_ / "Chapter 1.md", raced);
  ASSERT_TRUE(rename_binder_node(*binder_, *search_, std::string(kChapter), "Dawn", own));
  ASSERT_TRUE(wait_until([&] {
    for (const auto& e : events_named(kDocumentChangedEvent)) {
      if (e.payload["new_hash"] == content_hash(raced)) return true;
    }
    return false;
  }));
  settle();
  EXPECT_EQ(changes_of("Part Two/Act One/Harbour.md").back().payload["new_hash"], content_hash(edited));
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
  EXPECT_TRUE(events_named(kNodeRemovedEvent).empty());
}

TEST_F(WatcherReactionTest, watched_a_deleted_image_takes_its_node_and_a_deleted_document_does_not) {
  start_watching();
  fs::remove(root_ / "cover.png");
  fs::remove(root_ / "Part One" / "Chapter 1.md");
  ASSERT_TRUE(wait_until([&] { return !events_named(kNodeRemovedEvent).empty(); }));
  settle();
  const auto removed = events_named(kNodeRemovedEvent);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].payload.dump(), R"({"ulid":")" + std::string(kCover) + "\"}");
  EXPECT_FALSE(node_at("cover.png"));
  EXPECT_TRUE(node_at("Part One/Chapter 1.md"));
  EXPECT_EQ(layout_text().find("cover.png"), std::string::npos);
  EXPECT_NE(layout_text().find("Part One/Chapter 1.md"), std::string::npos);
}

// As one rename(2), and as a delete then a new file within the debounce time (how some sync
// clients and file managers move a file).
TEST_F(WatcherReactionTest, watched_a_document_moved_outside_takes_its_node_along) {
  start_watching();
  const fs::path chapter = root_ / "Part One" / "Chapter 1.md";
  const std::string text = read_file(chapter);
  fs::rename(chapter, root_ / "Part One" / "Outside.md");
  ASSERT_TRUE(wait_until([&] { return !events_named(kNodeAddedEvent).empty(); }));
  fs::remove(root_ / "Part One" / "Outside.md");
  write_file(root_ / "Elsewhere.md", text);
  ASSERT_TRUE(wait_until([&] { return events_named(kNodeAddedEvent).size() >= 2; }));
  settle();
  const auto added = events_named(kNodeAddedEvent);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].payload["node"]["disk_path"], "Part One/Outside.md");
  EXPECT_EQ(added[1].payload["node"]["disk_path"], "Elsewhere.md");
  EXPECT_EQ(events_named(kNodeRemovedEvent).size(), 2u);
  auto moved = node_at("Elsewhere.md");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->ulid, kChapter);
  EXPECT_FALSE(node_at("Part One/Chapter 1.md"));
  EXPECT_FALSE(node_at("Part One/Outside.md"));
}

TEST_F(WatcherReactionTest, watched_a_document_moved_into_a_new_folder_takes_the_folder_along) {
  start_watching();
  fs::create_directory(root_ / "Part Two");
  fs::rename(root_ / "Part One" / "Chapter 1.md", root_ / "Part Two" / "Chapter 1.md");
  ASSERT_TRUE(wait_until([&] { return events_named(kNodeAddedEvent).size() >= 2; }));
  settle();
  auto folder = node_at("Part Two");
  auto chapter = node_at("Part Two/Chapter 1.md");
  ASSERT_TRUE(folder && chapter);
  EXPECT_EQ(folder->kind, NodeKind::folder);
  EXPECT_EQ(chapter->ulid, kChapter);
  EXPECT_EQ(chapter->parent_ulid, folder->ulid);
  EXPECT_FALSE(node_at("Part One/Chapter 1.md"));
  EXPECT_EQ(node_at("Part One")->ulid, kFolder);
  EXPECT_EQ(events_named(kNodeAddedEvent).size(), 2u);
}

TEST_F(WatcherReactionTest, watched_edits_in_paths_that_never_become_nodes_are_announced) {
  start_watching();
  write_file(root_ / "Trash" / "Old.md", "changed in the trash\n");
  write_file(root_ / ".velmora" / "notes.json", R"({"a":1})");
  write_file(root_ / "project.json", layout_text() + "\n");
  settle();
  for (std::string_view rel : {"Trash/Old.md", ".velmora/notes.json", "project.json"}) {
    EXPECT_FALSE(changes_of(rel).empty()) << rel;
  }
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
}

// What found the channel full is made good by the comparison the watcher asks for once there is
// room again: every file of the burst becomes a node, and the page reloads its binder.
TEST_F(WatcherReactionTest, watched_a_burst_beyond_the_channel_leaves_no_new_file_out) {
  util_io::testing::LogCapture log;
  start_watching();
  constexpr int kFiles = 100;
  {
    // The reactions wait for the binder meanwhile, so the channel is full whatever the timing:
    // a slow writer would otherwise let them keep up.
    auto held = binder_->project.lock_ignoring_poison();
    for (int i = 0; i < kFiles; ++i) {
      write_file(root_ / ("Burst " + std::to_string(i) + ".md"), "Burst.\n");
    }
    EXPECT_TRUE(wait_until([&] { return log.count(util_io::LogLevel::warn, fs_watcher::kWatcherLogTarget) > 0; }));
  }
  settle();
  std::set<std::string> added;
  for (auto& e : events_named(kNodeAddedEvent)) {
    EXPECT_TRUE(added.insert(e.payload["node"]["disk_path"].get<std::string>()).second)
        << "added twice: " << e.payload.dump();
  }
  const std::size_t dropped = log.count(util_io::LogLevel::warn, fs_watcher::kWatcherLogTarget);
  EXPECT_GE(added.size(), fs_watcher::kEventChannelCapacity);
  EXPECT_GE(added.size() + dropped, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(node_count(), 4 + added.size());
  for (const std::string& rel : added) EXPECT_TRUE(node_at(rel)) << rel;
  ASSERT_GT(dropped, 0u);
  EXPECT_EQ(added.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(node_at("Burst " + std::to_string(i) + ".md")) << i;
  EXPECT_FALSE(events_named("binder-reload").empty());
}

TEST_F(WatcherReactionTest, watched_a_conflict_copy_is_merged_and_its_echoes_stay_quiet) {
  ASSERT_TRUE(project_manager::write_sync_base(cache_, kScene, document_text(kScene, "Scene", kSceneBase)));
  start_watching();
  const std::string copy = "Scene (conflicted copy 2024-05-01).md";
  write_file(root_ / copy, document_text(kScene, "Scene", kSceneTheirs, {{"AAAAAAAA", 1}, {"BBBBBBBB", 1}}));
  ASSERT_TRUE(wait_until([&] { return fs::exists(root_ / "conflicts" / copy); }));
  settle();
  const std::string merged = read_file(root_ / "Scene.md");
  EXPECT_NE(merged.find("The boat came in late."), std::string::npos);
  const auto changes = changes_of("Scene.md");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].payload["new_hash"], content_hash(merged));
  EXPECT_TRUE(events_named(kNodeAddedEvent).empty());
  EXPECT_FALSE(fs::exists(root_ / copy));
}

TEST_F(WatcherReactionTest, watched_an_outside_edit_reaches_the_search_before_its_announcement) {
  open_index();
  start_watching();
  const std::string outside = document_text(kChapter, "Chapter 1", "The tide turned at dawn.\n");
  write_file(root_ / "Part One" / "Chapter 1.md", outside);
  ASSERT_TRUE(wait_until([&] { return !changes_of("Part One/Chapter 1.md").empty(); }));
  EXPECT_EQ(found("tide"), std::vector<std::string>{"Part One/Chapter 1.md"});
  EXPECT_TRUE(found("night").empty());
}

// The save lands within the watcher's debounce time after the rename, as an autosave does.
TEST_F(WatcherReactionTest, watched_a_save_racing_an_outside_rename_leaves_one_file_with_the_id) {
  open_index();
  start_watching();
  const std::string from = "Part One/Chapter 1.md", to = "Part One/Outside.md";
  const std::string read_hash = content_hash(read_file(root_ / from));
  fs::rename(root_ / from, root_ / to);
  auto saved = save_chapter(from, "It was a long night.\n", read_hash);
  ASSERT_TRUE(saved) << saved.error().message;
  settle();
  EXPECT_EQ(files_carrying(kChapter), std::vector<std::string>{to});
  EXPECT_EQ(content_hash(read_file(root_ / to)), *saved);
  auto chapter = node_at(to);
  ASSERT_TRUE(chapter);
  EXPECT_EQ(chapter->ulid, kChapter);
  EXPECT_EQ(node_count(), 4u);
  EXPECT_EQ(found("long"), std::vector<std::string>{to});
}

TEST(WatcherReactionStarter, the_task_ends_and_lets_go_when_the_watcher_is_dropped) {
  TempDir dir;
  auto binder = std::make_shared<BinderState>();
  WatcherReactionDeps deps;
  deps.binder = binder;
  deps.events = std::make_shared<RecordingEmitter>();
  auto registry = std::make_shared<fs_watcher::OwnWriteRegistry>();
  auto started = fs_watcher::ProjectWatcher::start(dir.path(), registry);
  ASSERT_TRUE(started);
  const long idle = binder.use_count();
  watch_reaction_starter(deps)(dir.path(), std::move(started->events), registry);
  EXPECT_GT(binder.use_count(), idle);

  { fs_watcher::ProjectWatcher dropped = std::move(started->watcher); }
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (binder.use_count() > idle && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(binder.use_count(), idle);
}

}  // namespace
}  // namespace velmora::command_api
