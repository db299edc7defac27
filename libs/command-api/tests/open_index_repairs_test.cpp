// The open project's index across opens: copies of a project searched apart, the recovered
// layout announced, saves and moves keeping the rows' parents, word counts and hashes, writes
// queued for one open's index never reaching another's, an open clearing a poisoned lock, and an
// open's rebuild beside the open project's own writes to the same index.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "recording_emitter.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/binder_operations.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/project_open.hpp"
#include "velmora/command-api/search.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/project-manager/lifecycle.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
namespace pm = project_manager;
using util_io::testing::LogCapture;
using util_io::testing::read_file;
using util_io::testing::write_file;

// Writes the file directly, as a program outside the application would: neither the binder nor the
// index hears of it until an open or a rebuild reads the folder. The title is the file name
// without its extension, so Part/Scene.md gets the title Scene.
void write_doc(const fs::path& root, const std::string& rel, const std::string& id, const std::string& body) {
  write_file(root / rel, "---\nid: " + id + "\ntitle: " + fs::path(rel).stem().string() + "\n---\n" + body);
}

void write_project(const fs::path& root) {
  fs::create_directories(root);
  // Only the settings are written, so the first open has to build the layout and the index. A
  // failed ASSERT leaves just this helper; the calling test carries on.
  ASSERT_TRUE(project_model::save_settings(root, project_model::new_project_settings("Novel")));
}

// Opens projects the way the open command does: the cache resolved (and the id marker read)
// first, then the store's open, then the managed states.
struct Session {
  // Declared first and so destroyed last: the states below, which hold the index open inside this
  // folder, are gone before the folder is removed.
  util_io::testing::TempDir dir;
  fs::path data = dir / "data";
  BinderState binder;
  SearchState search;
  SnapshotState snapshot;
  SpellcheckState spellcheck;
  HashRegistryState registry;
  BackupState backup;
  WatcherState watcher;
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
  CoreServices services;

  Session() {
    (void)document_revision::installer_id();
    services.events = events;
    // Resolves the cache from the same data folder as open and create below, so that all of them
    // agree on one cache per project. The lambda keeps a pointer to this Session, which therefore
    // must not be copied or moved.
    services.cache_dir = [this](const fs::path& root) { return pm::project_cache_dir(data, root); };
  }
  // Ends the watcher while the other members still exist. Left to member destruction it would go
  // only after services and events, which are declared later or right behind it and are destroyed
  // first.
  ~Session() { watcher.watcher.lock_ignoring_poison()->reset(); }

  void open(const fs::path& root) {
    const auto cache = pm::project_cache_dir(data, root);
    ASSERT_TRUE(cache);
    pm::OpenOptions options;
    // Replaces the pause before the merge's second check with nothing, so that the tests do not
    // wait for it.
    options.merge.wait_before_recheck = [] {};
    auto opened = pm::open_project(root, cache, options);
    // On failure this returns to the test with the previously installed project still in place, so
    // the checks that follow would then be looking at that one.
    ASSERT_TRUE(opened) << opened.error().message();
    open_project_folder(services, {binder, search, snapshot, spellcheck, registry, backup, watcher},
                        std::move(*opened), cache);
  }

  // Creates the project and installs it as the create command does: its index empty and
  // unversioned, so that the next open rebuilds it.
  void create(const fs::path& root) {
    fs::create_directories(root);
    const auto cache = pm::project_cache_dir(data, root);
    ASSERT_TRUE(cache);
    auto created = pm::create_project(root, "Novel", std::nullopt, cache);
    ASSERT_TRUE(created) << created.error().message();
    open_project_folder(services, {binder, search, snapshot, spellcheck, registry, backup, watcher},
                        std::move(*created), cache);
  }

  // The first column of the first row of `sql` on the installed index.
  std::int64_t count(std::string_view sql) {
    // A function that returns a value cannot use ASSERT, hence the EXPECT. The lock is held until
    // the end, so the query sees the index with the queued writes already applied.
    auto held = search.lock_index();
    EXPECT_TRUE(held);
    // Remains -1 when no row comes back or the column is null, a value that no count(*) can give.
    std::int64_t n = -1;
    auto done = (***held).for_each_row(sql, {}, [&](const db_index::Row& row) -> std::expected<void, db_index::DbError> {
      n = row.integer(0).value_or(-1);
      return {};
    });
    EXPECT_TRUE(done) << sql << ": " << done.error().message();
    return n;
  }

  // Returns the ids in the order of the hits. The folder is given by its ulid, not its path;
  // without one the whole project is searched.
  std::vector<std::string> found(const std::string& query, std::optional<std::string> folder = std::nullopt) {
    SearchFilters filters;
    filters.folder = std::move(folder);
    auto hits = query_search_index(query, filters, search);
    EXPECT_TRUE(hits) << hits.error().message;
    std::vector<std::string> ulids;
    // A failed query also returns an empty list, but the EXPECT above has then already failed the
    // test, so it cannot pass as "nothing found".
    if (hits) {
      for (const auto& hit : *hits) ulids.push_back(hit.ulid);
    }
    return ulids;
  }

  // Takes the same path as a save from the editor, with the title derived from the file name. The
  // reply can arrive before the index rows are written; found, row and count lock the index, which
  // applies the queued rows first.
  std::expected<std::string, CommandError> save(const std::string& path, const std::string& id, const std::string& body) {
    MetaArgs meta;
    meta.id = id;
    meta.title = fs::path(path).stem().string();
    return apply_document_write(services, registry, binder, search, snapshot, WriteDocumentArgs{path, meta, body, ""});
  }

  // Hands back a copy, so the record stays usable after the lock is released and after later saves
  // have changed the row.
  db_index::NodeRecord row(const std::string& ulid) {
    auto index = lock_index_row(ulid);
    return index;
  }

 private:
  db_index::NodeRecord lock_index_row(const std::string& ulid) {
    auto held = search.lock_index();
    EXPECT_TRUE(held);
    // The three stars go through the lock result, the guard and the optional index; the last one
    // needs a project to be open.
    auto row = db_index::node_by_ulid(***held, ulid);
    EXPECT_TRUE(row) << ulid;
    // A missing row gives a default record and a failed check, so the caller can go on comparing
    // without touching an empty value.
    return row ? *row : db_index::NodeRecord{};
  }
};

using Ids = std::vector<std::string>;

TEST(CopiedProject, searching_the_original_never_finds_what_only_the_copy_holds) {
  Session s;
  const fs::path original = s.dir / "Novel.velmora", copy = s.dir / "Novel copy.velmora";
  write_project(original);
  const std::string shared = util_io::new_ulid(), only_copy = util_io::new_ulid();
  write_doc(original, "Shared.md", shared, "The lighthouse keeper.\n");
  s.open(original);
  ASSERT_EQ(s.found("lighthouse"), Ids{shared});

  // The copy is made after the first open, so it carries everything that open left in the folder,
  // and Shared.md has the same id in both projects.
  fs::copy(original, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  write_doc(copy, "Only.md", only_copy, "A submarine surfaces.\n");
  s.open(copy);
  EXPECT_EQ(s.found("submarine"), Ids{only_copy});
  // The shared id must be found in each project's own index; with one index for both, a row keyed
  // by this id would belong to whichever project was opened last.
  EXPECT_EQ(s.found("lighthouse"), Ids{shared});

  s.open(original);
  // Going back to the original is the real check: the submarine was indexed a moment ago, in the
  // copy's index only.
  EXPECT_EQ(s.found("submarine"), Ids{});
  EXPECT_EQ(s.found("lighthouse"), Ids{shared});
  s.open(copy);
  EXPECT_EQ(s.found("submarine"), Ids{only_copy});
}

TEST(LayoutRecovered, an_open_that_reset_an_unreadable_project_json_tells_the_interface_where_it_is_kept) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  write_project(root);
  s.open(root);
  // An intact project is opened without the announcement. The emitter keeps its events across
  // opens, so this also means that the single event counted below comes from the second open.
  for (const auto& e : s.events->events()) EXPECT_NE(e.name, kProjectLayoutRecoveredEvent);

  // The array and the object are never closed, so the layout cannot be parsed.
  write_file(pm::layout_path(root), "{\"version\": 1, \"nodes\": [");
  s.open(root);
  std::vector<Json> recovered;
  for (const auto& e : s.events->events()) {
    if (e.name == kProjectLayoutRecoveredEvent) recovered.push_back(e.payload);
  }
  ASSERT_EQ(recovered.size(), 1u);
  const fs::path copy = recovered[0].at("path").get<std::string>();
  EXPECT_TRUE(copy.filename().string().starts_with("project.json.corrupt-")) << copy;
  // The kept copy holds the unreadable text byte for byte, so nothing the user had is lost by the
  // reset.
  EXPECT_EQ(read_file(copy), "{\"version\": 1, \"nodes\": [");
}

TEST(IndexRows, search_by_folder_follows_the_binder_through_rebuild_save_and_move) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  write_project(root);
  const std::string part = util_io::new_ulid(), scene = util_io::new_ulid();
  fs::create_directories(root / "Part");
  // Gives the folder its id on disk before the first open, so that the test can name it as a
  // search filter afterwards.
  ASSERT_TRUE(project_model::save_folder_meta(root / "Part", project_model::FolderMeta{part, "Part", {}}));
  write_doc(root, "Part/Scene.md", scene, "The lantern glows.\n");
  s.open(root);
  EXPECT_EQ(s.found("lantern", part), Ids{scene});  // the rebuild filled the parents

  // A folder and a document made in this session, the document saved.
  auto folder = create_binder_node(s.binder, CreateNodeArgs{std::nullopt, "folder", "Act Two", std::nullopt});
  ASSERT_TRUE(folder) << folder.error().message;
  // Night lies inside Act Two and the document inside Night. Finding the document through Act Two
  // as well shows that the filter covers the whole subtree and not just direct children.
  auto sub = create_binder_node(s.binder, CreateNodeArgs{folder->ulid, "folder", "Night", std::nullopt});
  ASSERT_TRUE(sub) << sub.error().message;
  auto doc = create_binder_node(s.binder, CreateNodeArgs{sub->ulid, "document", "Storm", std::nullopt});
  ASSERT_TRUE(doc) << doc.error().message;
  const std::string body = "Thunder over the harbour, and rain.\n";
  auto saved = s.save(doc->disk_path, doc->ulid, body);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(s.found("thunder", sub->ulid), Ids{doc->ulid});
  EXPECT_EQ(s.found("thunder", folder->ulid), Ids{doc->ulid});
  EXPECT_EQ(s.found("thunder", part), Ids{});

  // The row describes the saved file: its hash, and the words the binder shows.
  const db_index::NodeRecord row = s.row(doc->ulid);
  EXPECT_EQ(row.content_hash, *saved);
  // The expected count is taken from the file as saved, so the row is compared with what is on
  // disk and not with the body passed in.
  EXPECT_EQ(row.word_count, static_cast<std::int64_t>(util_io::count_words(read_file(root / doc->disk_path))));
  auto again = s.save(doc->disk_path, doc->ulid, body + "More rain falls on the roofs.\n");
  ASSERT_TRUE(again);
  // The added sentence, "More rain falls on the roofs.", has six words.
  EXPECT_EQ(s.row(doc->ulid).word_count, row.word_count + 6);
  EXPECT_EQ(s.row(doc->ulid).content_hash, *again);

  // Moved: the folder it left no longer finds it.
  ASSERT_TRUE(move_binder_node(s.binder, s.search, scene, folder->ulid, 0));
  // The scene has not been saved in this session, so it is the move itself that must bring the
  // parent in its row up to date.
  EXPECT_EQ(s.found("lantern", folder->ulid), Ids{scene});
  EXPECT_EQ(s.found("lantern", part), Ids{});
}

TEST(IndexGenerations, writes_queued_for_one_open_never_reach_another_opens_index) {
  Session s;
  const fs::path a = s.dir / "A.velmora", b = s.dir / "B.velmora";
  write_project(a);
  write_project(b);
  s.open(a);
  // The generation ties queued writes to the index of one open. It is read from the binder's
  // project, the same place that says which project is installed.
  const std::uint64_t generation_a = (*s.binder.project.lock_ignoring_poison())->index_generation;
  s.open(b);
  const std::uint64_t generation_b = (*s.binder.project.lock_ignoring_poison())->index_generation;
  ASSERT_NE(generation_a, generation_b);

  const auto ghost_row = [](std::string ulid) {
    // Takes the id by value, because the write runs later and perhaps on the queue's own thread.
    // No file stands behind the row, so finding it proves that exactly this write was applied.
    return [ulid](db_index::IndexDb& db) {
      db_index::NodeRecord row;
      row.ulid = ulid;
      row.kind = "document";
      row.disk_path = ulid + ".md";
      row.title = "Ghost";
      ASSERT_TRUE(db_index::upsert_node(db, row));
    };
  };
  // A save of A answered while B was being opened queues its rows after B's index is in place.
  const std::string from_a = util_io::new_ulid(), for_later = util_io::new_ulid(), from_b = util_io::new_ulid();
  // Generation A is already past, since B is installed: this write must be dropped, not applied to
  // B.
  s.search.queue_index_write(from_a, ghost_row(from_a), generation_a);
  // One of the binder an open is about to install waits for that open's index.
  const std::uint64_t next = s.search.next_generation();
  s.search.queue_index_write(for_later, ghost_row(for_later), next);
  s.search.queue_index_write(from_b, ghost_row(from_b), generation_b);
  {
    // The lock is taken in an inner scope so that it is given back before the new index is
    // installed and locked again further down.
    auto index = s.search.lock_index();
    ASSERT_TRUE(index);
    // The three outcomes side by side: the old generation is dropped, the coming one is held back,
    // the current one is applied.
    EXPECT_FALSE(db_index::node_by_ulid(***index, from_a));
    EXPECT_FALSE(db_index::node_by_ulid(***index, for_later));
    EXPECT_TRUE(db_index::node_by_ulid(***index, from_b));
  }
  auto c = db_index::open_index(s.dir / "c.sqlite");
  ASSERT_TRUE(c);
  // Installing under the generation handed out earlier releases the write that was waiting for it.
  s.search.install_index(std::move(*c), next);
  auto index = s.search.lock_index();
  ASSERT_TRUE(index);
  EXPECT_TRUE(db_index::node_by_ulid(***index, for_later));
  // The row of B stayed in B's index; an applied write does not follow to the next one.
  EXPECT_FALSE(db_index::node_by_ulid(***index, from_b));
}

TEST(PoisonedIndex, opening_the_project_again_brings_search_back) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  write_project(root);
  const std::string scene = util_io::new_ulid();
  write_doc(root, "Scene.md", scene, "The lantern glows.\n");
  s.open(root);
  // Stands in for a write that threw while the lock was held; searches are refused until an open
  // puts a new index in place.
  s.search.poison_for_test();
  EXPECT_EQ(query_search_index("lantern", std::nullopt, s.search).error(),
            CommandError::internal("internal state lock poisoned"));

  s.open(root);
  EXPECT_FALSE(s.search.is_poisoned());
  EXPECT_EQ(s.found("lantern"), Ids{scene});
  // Saving works again down to the index: the new text is found, not merely written to the file.
  ASSERT_TRUE(s.save("Scene.md", scene, "The harbour sleeps.\n"));
  EXPECT_EQ(s.found("harbour"), Ids{scene});
}

// Files written into the open project from outside: while the open's rebuild runs, the open
// project's own connection keeps indexing them, as the reactions to the folder do. Neither
// connection gives up on the other: every entry and document has its row, tags and text.
TEST(OpenBesideIndexWrites, a_rebuild_while_the_installed_index_is_written_loses_no_file) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  s.create(root);
  // Taken before the second open, so the writes below go to the index installed now. Once the open
  // replaces it, those still queued belong to a past generation.
  const std::uint64_t generation = (*s.binder.project.lock_ignoring_poison())->index_generation;
  constexpr int kEntries = 300, kDocuments = 100;
  std::vector<fs::path> files;
  for (int i = 0; i < kEntries; ++i) {
    files.push_back(root / "StoryBible" / "Cast" / ("Sailor " + std::to_string(i) + ".md"));
    // The counts at the end rest on these texts: every entry has the tag cast, and the entries and
    // the chapters alike contain the word saltmarsh, 300 + 100 = 400 files.
    write_file(files.back(), "---\nid: " + util_io::new_ulid() + "\ntitle: Sailor " + std::to_string(i) +
                                 "\ntype: character\ntags:\n  - cast\n---\nA saltmarsh sailor.\n");
  }
  for (int i = 0; i < kDocuments; ++i) {
    files.push_back(root / "Chapters" / ("Chapter " + std::to_string(i) + ".md"));
    write_doc(root, "Chapters/Chapter " + std::to_string(i) + ".md", util_io::new_ulid(), "Over the saltmarsh.\n");
  }

  LogCapture logs;
  std::atomic<bool> opening = true;
  // The writes run on whichever thread applies the queue, so the list they report into needs its
  // own lock.
  std::mutex refusals_mutex;
  std::vector<std::string> refusals;
  std::thread reactions([&] {
    // Goes round the files until the open is done, but for at most 20 × 400 = 8000 writes, so the
    // thread ends even if the open never reports back.
    for (std::size_t i = 0; opening.load() && i < 20 * files.size(); ++i) {
      const fs::path file = files[i % files.size()];
      // The key names the file, so a newer write for the same file replaces one still in the
      // queue, while different files do not displace each other.
      s.search.queue_index_write(
          "watcher:" + file.string(),
          [&refusals_mutex, &refusals, root, file](db_index::IndexDb& db) {
            if (auto done = pm::index_file(db, root, file, {}); !done) {
              std::lock_guard held(refusals_mutex);
              refusals.push_back(file.filename().string() + ": " + done.error().message());
            }
          },
          generation);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  s.open(root);
  // The thread is stopped only after the open has returned, so the writes overlap the whole
  // rebuild. A failed open also comes back here, and the thread is still joined.
  opening = false;
  // Joining comes first, so that nothing more can be queued; taking the index lock then settles
  // what is left. After both, no write refers to refusals any more and it can be read without its
  // mutex.
  reactions.join();
  (void)s.search.lock_index();  // the reactions' last writes applied, or dropped with the replaced index

  std::vector<std::string> locked;
  for (const auto& record : logs.records()) {
    // SQLite's message for a lock it could not get contains this word, so a connection that gave
    // up on the other shows up here.
    if (record.message.find("locked") != std::string::npos) locked.push_back(record.message);
  }
  // Comparing with an empty list, rather than asking whether it is empty, prints the offending
  // messages when the check fails.
  EXPECT_EQ(locked, std::vector<std::string>{});
  EXPECT_EQ(refusals, std::vector<std::string>{});
  EXPECT_EQ(s.count("SELECT count(*) FROM node WHERE disk_path LIKE 'StoryBible/Cast/%' AND scope = 'bible'"), kEntries);
  EXPECT_EQ(s.count("SELECT count(*) FROM node WHERE disk_path LIKE 'Chapters/%'"), kDocuments);
  EXPECT_EQ(s.count("SELECT count(*) FROM node_keyword WHERE keyword = 'cast'"), kEntries);
  EXPECT_EQ(s.count("SELECT count(*) FROM doc_fts WHERE doc_fts MATCH 'saltmarsh'"), kEntries + kDocuments);
}

TEST(DeepBinder, create_node_refuses_a_node_past_the_deepest_level_before_creating_anything) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  write_project(root);
  s.open(root);
  std::optional<std::string> parent;
  // Nests one folder per level down to the deepest allowed. All can be called "d", because each
  // lies in its own parent.
  for (std::size_t level = 1; level <= project_model::max_node_depth; ++level) {
    auto made = create_binder_node(s.binder, CreateNodeArgs{parent, "folder", "d", std::nullopt});
    ASSERT_TRUE(made) << level << ": " << made.error().message;
    parent = made->ulid;
  }
  const auto layout = read_file(pm::layout_path(root));
  for (const char* kind : {"folder", "document", "canvas"}) {
    auto refused = create_binder_node(s.binder, CreateNodeArgs{parent, kind, "Too deep", std::nullopt});
    ASSERT_FALSE(refused) << kind;
    // Only the kind of this throwaway error is used; the text is compared separately on the next
    // line.
    EXPECT_EQ(refused.error().kind, CommandError::invalid_input("").kind);
    EXPECT_EQ(refused.error().message, "cannot create a node more than 63 levels deep");
  }
  EXPECT_EQ(read_file(pm::layout_path(root)), layout);
  std::string deepest = "d";
  // Starts from one "d" and adds one fewer than the limit, which gives the path of the deepest
  // folder: with a limit of 3 it would be d/d/d.
  for (std::size_t level = 1; level < project_model::max_node_depth; ++level) deepest += "/d";
  EXPECT_TRUE(fs::is_directory(root / deepest));
  // An empty folder shows that none of the three refused kinds left a file or folder behind.
  EXPECT_TRUE(fs::is_empty(root / deepest));
  s.open(root);  // and the project opens
}

TEST(DeepBinder, a_move_that_would_take_what_it_carries_past_the_deepest_level_is_refused) {
  Session s;
  const fs::path root = s.dir / "Novel.velmora";
  write_project(root);
  s.open(root);
  std::optional<std::string> parent;
  // Stops one level short of the limit, unlike the loop in the test above, so exactly one more
  // level fits under parent.
  for (std::size_t level = 1; level < project_model::max_node_depth; ++level) {
    auto made = create_binder_node(s.binder, CreateNodeArgs{parent, "folder", "d", std::nullopt});
    ASSERT_TRUE(made) << level << ": " << made.error().message;
    parent = made->ulid;
  }
  // A folder with one document in it spans two levels; under the deepest folder but one it
  // would end one level too deep. A node alone fits.
  auto folder = create_binder_node(s.binder, CreateNodeArgs{std::nullopt, "folder", "Box", std::nullopt});
  ASSERT_TRUE(folder);
  ASSERT_TRUE(create_binder_node(s.binder, CreateNodeArgs{folder->ulid, "document", "Inside", std::nullopt}));
  auto leaf = create_binder_node(s.binder, CreateNodeArgs{std::nullopt, "document", "Alone", std::nullopt});
  ASSERT_TRUE(leaf);
  const auto layout = read_file(pm::layout_path(root));
  // With the limit of 63 the parent is at level 62: Box would land on 63, which is allowed, but
  // Inside on 64. The check must therefore look at the whole moved subtree.
  auto refused = move_binder_node(s.binder, s.search, folder->ulid, parent, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CommandError::invalid_input("").kind);
  EXPECT_EQ(refused.error().message, "cannot move a node more than 63 levels deep");
  // A refused move changes neither the stored layout nor the folder on disk, so the two still
  // agree.
  EXPECT_EQ(read_file(pm::layout_path(root)), layout);
  EXPECT_TRUE(fs::is_directory(root / "Box"));
  // The same target accepts a single document at level 63, which shows that the refusal came from
  // what Box carries and not from the parent.
  auto moved = move_binder_node(s.binder, s.search, leaf->ulid, parent, 0);
  ASSERT_TRUE(moved) << moved.error().message;
  s.open(root);  // and the project opens
}

}  // namespace
}  // namespace velmora::command_api
