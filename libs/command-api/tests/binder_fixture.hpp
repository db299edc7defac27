// A small real project for the binder operation tests: a temporary folder with project.json,
// an open index, and the binder and search states filled the way an open fills them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api::testing {

namespace fs = std::filesystem;
namespace bm = binder_model;
using util_io::testing::read_file;
using util_io::testing::write_file;

// Keeps the tree, the disk and the index in step through add, but project.json holds only the
// default layout until an operation under test saves it. Tests rely on this to see what an
// operation itself wrote.
class BinderProject {
 public:
  // Without an index the search state stays empty: with_db then skips its callback and row answers
  // nothing.
  explicit BinderProject(bool with_index = true) {
    root_ = dir_.path() / "Novel";
    fs::create_directories(root_);
    EXPECT_TRUE(project_model::save_layout(root_, project_model::default_layout()));
    OpenBinder open;
    open.root = root_;
    open.name = "Novel";
    binder.project.lock_ignoring_poison()->emplace(std::move(open));
    if (with_index) {
      // The cache lies beside the project folder, not in it, so listing the root shows only
      // project files.
      fs::create_directories(dir_.path() / "cache");
      auto db = db_index::open_index(dir_.path() / "cache" / "index.sqlite");
      EXPECT_TRUE(db.has_value());
      if (db) search.lock_index_ignoring_poison()->emplace(std::move(*db));
    }
  }

  const fs::path& root() const { return root_; }
  fs::path abs(const std::string& rel) const { return root_ / rel; }

  // The lock is held only while this expression runs, but the reference lives on. Use it from a
  // single thread and copy the tree when a snapshot is needed.
  bm::BinderTree& tree() { return **binder.project.lock_ignoring_poison(); }

  // Adds a node to the tree (at the end of its parent's list) with its file or folder on disk
  // and its index row, as an open would find it. Answers its ULID.
  std::string add(bm::NodeKind kind, const std::string& title, const std::optional<std::string>& parent = {},
                  const std::optional<std::string>& disk_name = {}, bool on_disk = true) {
    bm::BinderNode node;
    node.ulid = util_io::new_ulid();
    node.title = title;
    node.parent_ulid = parent;
    node.disk_name = disk_name;
    node.kind = kind;
    std::string ulid = node.ulid;
    auto locked = binder.project.lock_ignoring_poison();
    bm::BinderTree& t = **locked;
    // The new node goes after its siblings: with two children in the list it gets order 2. A
    // parent without a list gives 0.
    node.order = bm::find_child_list(t, parent) ? bm::find_child_list(t, parent)->size() : 0;
    // The answer is the path relative to the root, which is used for both the file and the index
    // row so that the two agree.
    auto rel = bm::insert_node(t, node);
    if (!rel) return ulid;  // a node whose parent is missing: in the tree only
    const fs::path path = root_ / *rel;
    // With on_disk false the node still gets its tree entry and index row, as if its file had gone
    // missing.
    if (on_disk) {
      switch (kind) {
        case bm::NodeKind::document:
          // The parent folder may itself have been added without being put on disk.
          fs::create_directories(path.parent_path());
          EXPECT_TRUE(document_io::new_document(path, title, ulid).has_value());
          break;
        case bm::NodeKind::folder:
          fs::create_directories(path);
          break;
        case bm::NodeKind::canvas:
          // The title is pasted into the JSON unescaped, so canvas titles must not contain quotes
          // or backslashes.
          write_file(path, R"({"header":{"canvasId":")" + ulid + R"(","kind":"timeline","name":")" + title +
                               R"("},"nodes":[],"viewport":{"x":0.0,"y":0.0,"zoom":1.0}})");
          break;
        case bm::NodeKind::image:
          write_file(path, "PNG");
          break;
      }
    }
    db_index::NodeRecord row;
    row.ulid = ulid;
    row.kind = std::string(project_model::to_string(kind));
    row.parent_ulid = parent;
    row.disk_path = rel->generic_string();
    row.title = title;
    // The slash is part of the prefix, so "StoryBible/Places" is in the bible while a folder such
    // as "StoryBible2" stays in the manuscript.
    row.scope = row.disk_path.starts_with("StoryBible/") ? "bible" : "manuscript";
    with_db([&](db_index::IndexDb& db) { EXPECT_TRUE(db_index::upsert_node(db, row).has_value()); });
    return ulid;
  }

  template <typename F>
  void with_db(F&& f) {
    // The index stays locked while the callback runs, so the callback should use the db it is
    // given and not call row or with_db again.
    auto locked = search.lock_index_ignoring_poison();
    if (*locked) f(**locked);
  }

  std::optional<db_index::NodeRecord> row(const std::string& ulid) {
    std::optional<db_index::NodeRecord> out;
    with_db([&](db_index::IndexDb& db) {
      // A failed lookup is treated like a missing row, and both answer nothing.
      if (auto r = db_index::node_by_ulid(db, ulid)) out = *r;
    });
    return out;
  }

  std::string layout_text() const { return read_file(project_manager::layout_path(root_)); }
  // Reads and parses the file on every call, so it shows what was last saved and not the tree in
  // memory.
  project_model::ProjectLayout layout() const {
    auto parsed = project_model::parse_project_layout(layout_text());
    EXPECT_TRUE(parsed.has_value());
    return parsed ? *parsed : project_model::ProjectLayout{};
  }

  // Top-level child list of the tree.
  bm::ChildList children(const std::optional<std::string>& parent = {}) {
    const bm::ChildList* list = bm::find_child_list(tree(), parent);
    // Answers a copy, so a list taken before an operation can be compared with one taken after it.
    // An unknown parent gives an empty list.
    return list ? *list : bm::ChildList{};
  }
  bm::BinderNode node(const std::string& ulid) {
    const bm::BinderNode* n = bm::find_node(tree(), ulid);
    // A missing node fails the test without stopping it, and the default node returned below keeps
    // the caller from using a null pointer.
    EXPECT_NE(n, nullptr) << ulid;
    return n ? *n : bm::BinderNode{};
  }

  BinderState binder;
  SearchState search;

 private:
  util_io::testing::TempDir dir_;
  fs::path root_;
};

}  // namespace velmora::command_api::testing
