// Copying a live subtree node by node while the binder lock is held. Every file, folder, tree
// node and index row made for the copy is recorded, so that a failure takes back exactly those.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <system_error>
#include <vector>

#include "binder_steps.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/canvas_file.hpp"
#include "velmora/command-api/comments.hpp"
#include "velmora/command-api/duplicate.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/project_meta.hpp"
#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;
using binder_steps::tree_failure;

namespace {

using Pair = std::pair<std::string, std::optional<std::string>>;

class SubtreeCopy {
 public:
  SubtreeCopy(bm::BinderTree& tree, SearchState& search, const DuplicateScope& scope,
              fs_watcher::OwnWriteRegistry* own_writes)
      : tree_(tree), search_(search), scope_(scope), own_writes_(own_writes) {}

  std::expected<void, CommandError> copy_node(const std::string& old_ulid, const std::string& new_ulid,
                                              const std::optional<std::string>& new_parent,
                                              const std::optional<std::string>& copy_title) {
    const bm::BinderNode* old_node = bm::find_node(tree_, old_ulid);
    if (old_node == nullptr) {
      return std::unexpected(
          CommandError::invalid_input(fmt::format("node {} disappeared during duplicate", old_ulid)));
    }
    // The top of the copy is named by its title alone; a title read from a file may give no
    // usable name (the copy of "..." would be the hidden ".md", gone from the binder).
    if (copy_title && old_node->kind != bm::NodeKind::image) {
      if (auto ok = check_title_file_name(*copy_title); !ok) return std::unexpected(ok.error());
    }
    bm::BinderNode copy;
    copy.ulid = new_ulid;
    copy.parent_ulid = new_parent;
    copy.title = copy_title ? *copy_title : old_node->title;
    if (!copy_title) copy.disk_name = old_node->disk_name;
    copy.kind = old_node->kind;
    const bm::NodeKind kind = copy.kind;
    const std::string title = copy.title;

    inserted_.push_back(new_ulid);
    auto new_rel = bm::insert_node(tree_, std::move(copy));
    if (!new_rel) return std::unexpected(tree_failure(std::move(new_rel.error())));
    auto old_rel = bm::node_disk_path(tree_, old_ulid);
    if (!old_rel) return std::unexpected(tree_failure(std::move(old_rel.error())));
    const fs::path target = tree_.root / *new_rel;
    const fs::path source = tree_.root / *old_rel;
    const std::string new_rel_text = bm::normalize_rel_path({}, *new_rel);

    // A copy is written only where nothing exists, so that no file is ever replaced.
    if (kind != bm::NodeKind::image && path_exists(target)) {
      return std::unexpected(tree_failure(bm::TreeError::already_exists(new_rel_text)));
    }

    std::optional<std::string> entry_type;
    switch (kind) {
      case bm::NodeKind::document: {
        if (auto made = make_folders(target.parent_path()); !made) return made;
        auto from = document_source(old_ulid, source);
        if (from) {
          auto doc = document_io::read_document(*from);
          if (!doc) {
            return std::unexpected(
                CommandError::io(fmt::format("{} (reading {})", doc.error().message(), from->string())));
          }
          if (const auto it = doc->meta.extra.find("type"); it != doc->meta.extra.end()) {
            if (const std::string* text = it->second.as_string()) entry_type = *text;
          }
          document_io::DocumentMeta meta = doc->meta;
          meta.id = new_ulid;
          meta.title = title;
          created_.push_back(target);
          auto written = document_io::write_document(target, meta, doc->body, "");
          if (!written) return std::unexpected(CommandError::io(written.error().message()));
          own_write(target, *written);
          if (auto kept = copy_comments(old_ulid, new_ulid); !kept) return kept;
        } else {
          created_.push_back(target);
          auto written = document_io::new_document(target, title, new_ulid);
          if (!written) return std::unexpected(CommandError::io(written.error().message()));
          own_write(target, written->content_hash);
        }
        break;
      }
      case bm::NodeKind::canvas: {
        if (auto made = make_folders(target.parent_path()); !made) return made;
        if (path_exists(source)) {
          auto text = util_io::read_file_bytes(source);
          if (!text) return std::unexpected(io_error_to_command_error(text.error()));
          created_.push_back(target);
          const std::string copied = canvas_copy_text(*text, new_ulid, title);
          if (auto written = util_io::write_atomic(target, copied); !written) {
            return std::unexpected(CommandError::io(written.error().message()));
          }
          own_write(target, util_io::content_hash(copied));
        }
        break;
      }
      case bm::NodeKind::folder: {
        if (auto made = make_folders(target); !made) return made;
        if (scope_.folder_meta) {
          (void)project_model::save_folder_meta(target, project_model::FolderMeta{new_ulid, title, std::nullopt});
        }
        break;
      }
      case bm::NodeKind::image:
        break;  // the copy exists in the tree and the index only
    }

    db_index::NodeRecord row;
    row.ulid = new_ulid;
    row.kind = std::string(project_model::to_string(kind));
    row.parent_ulid = new_parent;
    row.disk_path = new_rel_text;
    row.title = title;
    row.entry_type = entry_type;
    row.scope = scope_.scope;
    // A copied document is searched and listed by what it holds at once, as after a save of it.
    std::optional<document_io::Document> written;
    if (kind == bm::NodeKind::document) {
      if (auto read = document_io::read_document(target)) written = std::move(*read);
    }
    if (written) {
      row.synopsis = written->meta.synopsis;
      row.language = written->meta.language;
      row.label = written->meta.label;
      row.status = written->meta.status;
      row.word_count = static_cast<std::int64_t>(
          util_io::count_words(document_io::serialize_document(written->meta, written->body)));
      row.content_hash = written->content_hash;
    }
    binder_steps::with_index(search_, [&](db_index::IndexDb& db) {
      if (!db_index::upsert_node(db, row)) return;
      indexed_.push_back(new_ulid);
      if (written) index_document_rows(db, row, *written);
    });
    return {};
  }

  // Takes back everything made for the copy: files and folders in creation order, then the
  // tree nodes and index rows.
  void undo() {
    for (const fs::path& path : created_) {
      std::error_code ignored;
      if (fs::is_directory(fs::symlink_status(path, ignored))) {
        fs::remove_all(path, ignored);
      } else {
        fs::remove(path, ignored);
      }
    }
    for (auto it = inserted_.rbegin(); it != inserted_.rend(); ++it) (void)bm::remove_node_entry(tree_, *it);
    if (!indexed_.empty()) {
      binder_steps::with_index(search_, [&](db_index::IndexDb& db) {
        for (const std::string& ulid : indexed_) {
          // A copied theme's appearances are rows of the scenes it names.
          (void)db.execute("DELETE FROM craft_link WHERE kind = 'theme' AND target_id = ?1", {ulid});
          (void)db.execute("DELETE FROM node WHERE ulid = ?1", {ulid});
        }
      });
    }
  }

 private:
  // A copy's file is no outside change: the watcher keeps its echo to itself.
  void own_write(const fs::path& file, std::string_view hash) {
    if (own_writes_ != nullptr) fs_watcher::record_own_write(*own_writes_, file, hash);
  }

  // The rows a save derives from a document: its searchable body, its wiki links and, for a
  // story-bible entry, its tags and craft and relationship rows. Failures are the save's too:
  // derived rows that the next open or save writes again.
  static void index_document_rows(db_index::IndexDb& db, const db_index::NodeRecord& row,
                                  const document_io::Document& doc) {
    (void)db_index::update_fts_body(db, row.ulid, doc.body);
    replace_wiki_links(db, row.ulid, doc.body);
    if (row.scope != "bible") return;
    (void)db_index::replace_keywords(db, row.ulid, tags_from_meta(doc.meta.extra));
    story_bible::index_craft_metadata(db, row.ulid, doc.meta.extra);
  }

  // Creates a folder with its missing parents, recording the topmost one it made.
  std::expected<void, CommandError> make_folders(const fs::path& folder) {
    fs::path topmost_missing;
    for (fs::path p = folder; !p.empty() && !path_exists(p); p = p.parent_path()) {
      topmost_missing = p;
      if (p == p.parent_path()) break;
    }
    if (topmost_missing.empty()) return {};
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Recorded even after a partial failure, so that the part that was made goes again.
    if (path_exists(topmost_missing)) created_.push_back(topmost_missing);
    if (ec) return std::unexpected(io_error_to_command_error(ec));
    return {};
  }

  // The copied text holds the anchors of the source's comments, so the copy gets its own store
  // of the same comments: an anchor without its comment would show a sign leading nowhere.
  std::expected<void, CommandError> copy_comments(const std::string& old_ulid, const std::string& new_ulid) {
    if (!is_valid_comment_node_id(old_ulid)) return {};  // no store can exist under such a name
    auto store = load_comment_store(tree_.root, old_ulid);
    if (!store) return std::unexpected(comment_error_to_command_error(std::move(store.error())));
    if (store->comments.empty()) return {};
    for (Comment& c : store->comments) c.node_ulid = new_ulid;
    created_.push_back(project_manager::comment_store_path(tree_.root, new_ulid));
    if (auto saved = save_comment_store(tree_.root, new_ulid, store->comments); !saved) {
      return std::unexpected(comment_error_to_command_error(std::move(saved.error())));
    }
    return {};
  }

  // The old node's file, or, when it is gone, the file its index row names.
  std::optional<fs::path> document_source(const std::string& old_ulid, const fs::path& source) {
    if (path_exists(source)) return source;
    std::optional<fs::path> from_index;
    binder_steps::with_index(search_, [&](db_index::IndexDb& db) {
      auto row = db_index::node_by_ulid(db, old_ulid);
      if (row && path_exists(tree_.root / row->disk_path)) from_index = tree_.root / row->disk_path;
    });
    return from_index;
  }

  bm::BinderTree& tree_;
  SearchState& search_;
  const DuplicateScope& scope_;
  fs_watcher::OwnWriteRegistry* own_writes_;
  std::vector<fs::path> created_;
  std::vector<std::string> inserted_;
  std::vector<std::string> indexed_;
};

}  // namespace

std::optional<std::string> ensure_folder_path(bm::BinderTree& tree, std::string_view folder_path, bool& created) {
  std::string path(folder_path);
  std::replace(path.begin(), path.end(), '\\', '/');
  const auto first = path.find_first_not_of('/');
  if (first == std::string::npos) return std::nullopt;
  path = path.substr(first, path.find_last_not_of('/') - first + 1);

  std::optional<std::string> current;
  std::string so_far;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string component = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;
    so_far = so_far.empty() ? component : so_far + "/" + component;

    std::optional<std::string> match;
    for (const bm::BinderNode& node : bm::flatten_tree(tree)) {
      if (node.kind == bm::NodeKind::folder && node_path_equals(tree, node.ulid, so_far)) {
        match = node.ulid;
        break;
      }
    }
    if (!match) {
      bm::BinderNode folder;
      folder.ulid = util_io::new_ulid();
      folder.title = component;
      folder.disk_name = component;
      folder.parent_ulid = current;
      folder.kind = bm::NodeKind::folder;
      match = folder.ulid;
      if (bm::insert_node(tree, std::move(folder))) created = true;
    }
    current = match;
  }
  return current;
}

std::expected<std::string, CommandError> duplicate_subtree(BinderState& binder, SearchState& search,
                                                           const std::string& src_ulid,
                                                           const std::string& copy_title,
                                                           const DuplicateScope& scope,
                                                           const DuplicateTarget& target,
                                                           fs_watcher::OwnWriteRegistry* own_writes) {
  std::vector<Pair> pairs;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    pairs = collect_live_subtree(locked->tree(), src_ulid);
  }
  if (pairs.empty()) return std::unexpected(CommandError::not_found(fmt::format("node {} not found", src_ulid)));

  std::map<std::string, std::string> new_ids;
  for (const Pair& pair : pairs) new_ids.emplace(pair.first, util_io::new_ulid());

  auto locked = binder_steps::lock_tree(binder);
  if (!locked) return std::unexpected(locked.error());
  bm::BinderTree& tree = locked->tree();
  SubtreeCopy copy(tree, search, scope, own_writes);

  auto run = [&]() -> std::expected<void, CommandError> {
    for (const auto& [old_ulid, old_parent] : pairs) {
      const bool is_source = old_ulid == src_ulid;
      std::optional<std::string> new_parent;
      if (is_source) {
        if (target.bible_folder_path) {
          bool created = false;
          new_parent = ensure_folder_path(tree, *target.bible_folder_path, created);
        } else {
          new_parent = target.parent_ulid;
        }
      } else {
        new_parent = new_ids.at(*old_parent);
      }
      auto copied = copy.copy_node(old_ulid, new_ids.at(old_ulid), new_parent,
                                   is_source ? std::optional<std::string>(copy_title) : std::nullopt);
      if (!copied) return copied;
    }
    return save_binder_structure(tree);
  };
  if (auto done = run(); !done) {
    copy.undo();
    return std::unexpected(done.error());
  }
  return new_ids.at(src_ulid);
}

}  // namespace velmora::command_api
