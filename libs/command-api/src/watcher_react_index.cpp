#include "watcher_react_index.hpp"

#include <span>
#include <utility>

#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/util-io/log.hpp"
#include "watcher_react_files.hpp"

namespace velmora::command_api::watcher_react_detail {
namespace {

namespace fs = std::filesystem;

// Saves key their writes by ULID: a path with this prefix never equals one, so an outside
// change never supersedes a save's queued rows (nor a save an outside change's).
constexpr std::string_view kRefreshKeyPrefix = "watcher:";

// The file's row written as an open writes it, then its parent link: a new row has none, and
// search by folder follows the binder's. False (logged) when the file could not be indexed.
bool index_node_file(db_index::IndexDb& db, const fs::path& root, const fs::path& file, const std::string& rel_path,
                     const IndexedDocument& node, const char* kind) {
  const project_manager::LayoutPathMap path_map{{rel_path, node.ulid}};
  if (auto indexed = project_manager::index_file(db, root, file, path_map); !indexed) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not index {}: {}", rel_path,
                      indexed.error().message());
    return false;
  }
  const project_manager::LayoutEntry entry{rel_path, node.ulid, std::nullopt, kind, node.parent_ulid};
  (void)project_manager::fill_parents_from_layout(db, std::span(&entry, 1));
  return true;
}

// A theme's appearances are rows of the scenes it names, written when the theme is indexed: a
// row made anew for a document (its old one went with a gone name, or the file came back) has
// none of them until every theme naming it is saved again, so they are read from the themes.
void restore_theme_appearances(db_index::IndexDb& db, const fs::path& root, const std::string& ulid) {
  using Theme = std::pair<std::string, std::string>;
  auto themes = db_index::query_rows(
      db, "SELECT ulid, disk_path FROM node WHERE kind = 'document' AND scope = 'bible' AND lower(entry_type) = 'theme'",
      {}, [](const db_index::Row& row) -> std::expected<Theme, db_index::DbError> {
        auto theme = row.text(0);
        if (!theme) return std::unexpected(std::move(theme.error()));
        auto path = row.text(1);
        if (!path) return std::unexpected(std::move(path.error()));
        return Theme{std::move(*theme), std::move(*path)};
      });
  if (!themes) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not look up the themes of {}: {}", ulid,
                      themes.error().message());
    return;
  }
  for (const auto& [theme, path] : *themes) {
    auto parsed = document_io::read_document(project_manager::node_path(root, path));
    if (!parsed || story_bible::entry_type_of(parsed->meta.extra) != "theme") continue;
    // The first appearance of a scene counts, as when the theme itself is indexed.
    for (const auto& appearance : story_bible::theme_appearances_of(parsed->meta.extra)) {
      if (appearance.scene_ulid != ulid) continue;
      if (auto linked = db.execute("INSERT OR IGNORE INTO craft_link (source_ulid, kind, target_id, meaning) "
                                   "VALUES (?1, 'theme', ?2, ?3)",
                                   {ulid, theme, db_index::SqlValue(appearance.meaning)});
          !linked) {
        util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not restore the theme {} of {}: {}", theme,
                          ulid, linked.error().message());
      }
      break;
    }
  }
}

// The row of a file gone since the event; its node stays, as the binder keeps it.
void drop_row(db_index::IndexDb& db, const std::string& rel_path, const std::string& kind) {
  if (auto gone = db.execute("DELETE FROM node WHERE disk_path = ?1 AND kind = ?2", {rel_path, kind}); !gone) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not drop the index row of {}: {}", rel_path,
                      gone.error().message());
  }
}

void refresh_document_rows(db_index::IndexDb& db, const fs::path& root, const std::string& rel_path,
                           const IndexedDocument& document) {
  const fs::path file = project_manager::node_path(root, rel_path);
  // Looked at again here: the file may have come back since the event (or gone since).
  if (!can_examine(file)) return drop_row(db, rel_path, "document");
  // Without a row at the path, the file's own id would name the row: one that another file's row
  // holds stays that file's, as on opening.
  auto at_path = db_index::node_by_path(db, rel_path);
  if (at_path && !*at_path) {
    const project_manager::ClaimedId claimed = project_manager::read_claimed_id(file, "document");
    if (claimed.kind == project_manager::ClaimedId::Kind::id && claimed.id != document.ulid) {
      if (auto holder = db_index::node_by_ulid(db, claimed.id); holder && holder->disk_path != rel_path) {
        util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: not indexing {}: it claims {}, which names {}",
                          rel_path, claimed.id, holder->disk_path);
        return;
      }
    }
  }
  if (!index_node_file(db, root, file, rel_path, document, "document")) return;
  auto row = db_index::node_by_path(db, rel_path);
  if (row && *row && at_path && !*at_path) restore_theme_appearances(db, root, (*row)->ulid);
  auto parsed = document_io::read_document(file);
  if (!row || !*row || !parsed) return;
  const std::string& ulid = (*row)->ulid;
  // Its wiki links, as a save of it writes them: the row may be new (a move's removal took the
  // old one with its links) and the text may name other documents now.
  replace_wiki_links(db, ulid, parsed->body);
  // A story-bible entry's craft and relationship rows, as a save of it writes them.
  if (rel_path.size() > 10 && rel_path.starts_with("StoryBible/")) {
    story_bible::index_craft_metadata(db, ulid, parsed->meta.extra);
  }
}

void refresh_canvas_row(db_index::IndexDb& db, const fs::path& root, const std::string& rel_path,
                        const IndexedDocument& canvas) {
  const fs::path file = project_manager::node_path(root, rel_path);
  if (!can_examine(file)) return drop_row(db, rel_path, "canvas");
  // The header's id names the row: one that is not this node's would take another row's place.
  const project_manager::ClaimedId claimed = project_manager::read_claimed_id(file, "canvas");
  if (claimed.kind == project_manager::ClaimedId::Kind::unreadable ||
      (claimed.kind == project_manager::ClaimedId::Kind::id && claimed.id != canvas.ulid)) {
    util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: not indexing {}: its header does not name its node {}",
                      rel_path, canvas.ulid);
    return;
  }
  (void)index_node_file(db, root, file, rel_path, canvas, "canvas");
}

std::optional<IndexedDocument> node_of_kind_at(const OpenBinder& tree, std::string_view rel_path,
                                                binder_model::NodeKind kind) {
  for (const binder_model::BinderNode& node : binder_model::flatten_tree(tree)) {
    if (node.kind == kind && node_path_equals(tree, node.ulid, rel_path)) {
      return IndexedDocument{node.ulid, node.parent_ulid, tree.index_generation};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<IndexedDocument> canvas_at(const OpenBinder& tree, std::string_view rel_path) {
  return node_of_kind_at(tree, rel_path, binder_model::NodeKind::canvas);
}

void queue_canvas_refresh(const WatcherTask& task, const std::string& rel_path, const IndexedDocument& canvas) {
  if (!task.deps.search) return;
  task.deps.search->queue_index_write(
      std::string(kRefreshKeyPrefix) + rel_path,
      IndexWriteQueue::Write::in_transaction([root = task.root, rel_path, canvas](db_index::IndexDb& db) {
        refresh_canvas_row(db, root, rel_path, canvas);
      }),
      canvas.index_generation);
}

void queue_image_row_removal(const WatcherTask& task, const std::string& ulid, std::uint64_t index_generation) {
  if (!task.deps.search) return;
  task.deps.search->queue_index_write(
      std::string(kRefreshKeyPrefix) + ulid,
      IndexWriteQueue::Write::in_transaction([ulid](db_index::IndexDb& db) {
        if (auto gone = db.execute("DELETE FROM node WHERE ulid = ?1 AND kind = 'image'", {ulid}); !gone) {
          util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not drop the index row of image {}: {}", ulid,
                            gone.error().message());
        }
      }),
      index_generation);
}

std::optional<IndexedDocument> document_at(const OpenBinder& tree, std::string_view rel_path) {
  return node_of_kind_at(tree, rel_path, binder_model::NodeKind::document);
}

void queue_document_refresh(const WatcherTask& task, const std::string& rel_path, const IndexedDocument& document) {
  if (!task.deps.search) return;
  task.deps.search->queue_index_write(
      std::string(kRefreshKeyPrefix) + rel_path,
      IndexWriteQueue::Write::in_transaction([root = task.root, rel_path, document](db_index::IndexDb& db) {
        refresh_document_rows(db, root, rel_path, document);
      }),
      document.index_generation);
}

void queue_document_move(SearchState* search, const fs::path& root, const std::string& old_rel,
                         const std::string& new_rel, const IndexedDocument& document,
                         const std::vector<FolderRow>& new_folders) {
  if (search == nullptr) return;
  search->queue_index_write(
      std::string(kRefreshKeyPrefix) + old_rel,
      IndexWriteQueue::Write::in_transaction([root, old_rel, new_rel, document, new_folders](db_index::IndexDb& db) {
        for (const FolderRow& folder : new_folders) {
          if (db_index::node_by_ulid(db, folder.ulid)) continue;
          db_index::NodeRecord row;
          row.ulid = folder.ulid;
          row.kind = "folder";
          row.disk_path = folder.rel_path;
          row.title = folder.title;
          row.parent_ulid = folder.parent_ulid;
          row.scope = folder.rel_path.size() > 10 && folder.rel_path.starts_with("StoryBible/") ? "bible" : "manuscript";
          if (auto seeded = db_index::upsert_node_in_transaction(db, row); !seeded) {
            util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not add the index row of folder {}: {}",
                              folder.rel_path, seeded.error().message());
          }
        }
        // Only the row the old name had: a row already at the new path is left to the refresh.
        auto at_new = db_index::node_by_path(db, new_rel);
        if (at_new && !*at_new) {
          if (auto repathed = db.execute("UPDATE node SET disk_path = ?1 WHERE ulid = ?2 AND disk_path = ?3",
                                         {new_rel, document.ulid, old_rel});
              !repathed) {
            util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not move the index row of {}: {}",
                              old_rel, repathed.error().message());
          }
        }
        refresh_document_rows(db, root, new_rel, document);
      }),
      document.index_generation);
}

void queue_folder_move(const WatcherTask& task, const std::string& old_rel, const std::string& new_rel,
                       const std::optional<std::string>& new_parent, std::uint64_t index_generation) {
  if (!task.deps.search) return;
  task.deps.search->queue_index_write(
      std::string(kRefreshKeyPrefix) + old_rel,
      IndexWriteQueue::Write::in_transaction([old_rel, new_rel, new_parent](db_index::IndexDb& db) {
        // The byte after '/' is '0': the range holds exactly the paths below the old folder.
        const std::string first = old_rel + "/";
        const std::string past = old_rel + "0";
        const db_index::SqlValue parent(new_parent);
        auto moved = db.execute(
            "UPDATE node SET parent_ulid = ?3, disk_path = ?2 WHERE disk_path = ?1 AND kind = 'folder'",
            {old_rel, new_rel, parent});
        if (moved) {
          moved = db.execute(
              "UPDATE node SET disk_path = ?2 || substr(disk_path, length(?1) + 1) WHERE disk_path >= ?3 AND disk_path < ?4",
              {old_rel, new_rel, first, past});
        }
        if (moved) {
          moved = db.execute(
              "UPDATE node SET scope = CASE WHEN length(disk_path) > 10 AND substr(disk_path, 1, 11) = 'StoryBible/' "
              "THEN 'bible' ELSE 'manuscript' END WHERE disk_path = ?1 OR (disk_path >= ?2 AND disk_path < ?3)",
              {new_rel, new_rel + "/", new_rel + "0"});
        }
        if (!moved) {
          util_io::log_warn(kWatcherReactLogTarget, "fs-watcher: could not move the index rows of {}: {}", old_rel,
                            moved.error().message());
        }
      }),
      index_generation);
}

}  // namespace velmora::command_api::watcher_react_detail
