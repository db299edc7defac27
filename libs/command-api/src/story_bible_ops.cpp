/*
 * Creates, duplicates and imports story bible entries and folders. Creation changes the binder
 * tree, the disk and the saved structure under the tree lock, and puts the earlier tree back if a
 * step fails. The search index is updated afterwards from a copy of the tree, so the lock is not
 * held meanwhile, and index trouble does not undo what was created. Importing converts the
 * document and stores its images first, then goes through the same entry creation as a new empty
 * entry.
 */
#include "velmora/command-api/story_bible_ops.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "binder_steps.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/binder_names.hpp"
#include "velmora/command-api/binder_paths.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/duplicate.hpp"
#include "velmora/command-api/layout_save.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/import-service/doc_convert.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/rebuild.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/story-bible/entry_files.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"

namespace velmora::command_api {

namespace bm = binder_model;
namespace fs = std::filesystem;

namespace {

// Folder rows for each folder of `folder` (a project-relative path) the index lacks, top first.
void seed_folder_rows(db_index::IndexDb& db, const bm::BinderTree& tree, std::string_view folder) {
  // The ULID of the folder handled last, which becomes the parent of the next one down.
  std::optional<std::string> parent;
  std::string so_far;
  std::size_t pos = 0;
  // Builds the path one component at a time: "StoryBible/People/Minor" is looked up as
  // "StoryBible", "StoryBible/People" and then the full path. Empty components from doubled or
  // trailing slashes are skipped.
  while (pos <= folder.size()) {
    std::size_t slash = folder.find('/', pos);
    if (slash == std::string_view::npos) slash = folder.size();
    const std::string_view component = folder.substr(pos, slash - pos);
    pos = slash + 1;
    if (component.empty()) continue;
    so_far = so_far.empty() ? std::string(component) : so_far + "/" + std::string(component);
    auto row = db_index::node_by_path(db, so_far);
    if (row && *row) {
      // An existing row is left as it is and only supplies the parent for the next level.
      parent = (*row)->ulid;
      continue;
    }
    std::optional<std::string> ulid;
    for (const bm::BinderNode& node : bm::flatten_tree(tree)) {
      if (node.kind == bm::NodeKind::folder && node_path_equals(tree, node.ulid, so_far)) {
        ulid = node.ulid;
        break;
      }
    }
    // A folder the tree does not know has no ULID to record, and anything below it would lack a
    // parent, so the walk stops.
    if (!ulid) return;
    db_index::NodeRecord record;
    record.ulid = *ulid;
    record.kind = "folder";
    record.disk_path = so_far;
    record.title = std::string(component);
    record.scope = so_far.size() > 10 && so_far.starts_with("StoryBible/") ? "bible" : "manuscript";
    record.parent_ulid = parent;
    (void)db_index::upsert_node(db, record);
    parent = ulid;
  }
}

// Runs after the entry is already on disk and in the saved binder, so a failure is logged and not
// returned.
void index_new_entry(SearchState& search, const bm::BinderTree& tree_copy, const fs::path& root, const fs::path& file,
                     const CreatedEntry& entry, const std::string& folder,
                     const std::map<std::string, document_io::YamlValue>& extra) {
  binder_steps::with_index(search, [&](db_index::IndexDb& db) {
    // Must come first: the lookup of the parent folder's row below depends on it.
    seed_folder_rows(db, tree_copy, folder);
    if (auto indexed = project_manager::index_file(db, root, file, {}); !indexed) {
      util_io::log_warn(kStoryBibleLogTarget, "create_entry_inner: failed to index new entry {}: {}", entry.ulid,
                        indexed.error().message());
      return;
    }
    // Links the freshly indexed row to its folder. If either row cannot be found, the entry stays
    // indexed as index_file left it.
    if (auto row = db_index::node_by_ulid(db, entry.ulid)) {
      if (auto folder_row = db_index::node_by_path(db, folder); folder_row && *folder_row) {
        row->parent_ulid = (*folder_row)->ulid;
        (void)db_index::upsert_node(db, *row);
      }
    }
    story_bible::index_craft_metadata(db, entry.ulid, extra);
  });
}

}  // namespace

// Creates the document file, adds its node to the tree and saves the structure, all under one tree
// lock, so no other binder change can take the chosen name in between. `own_writes` may be null,
// in which case the write is not recorded.
std::expected<CreatedEntry, CommandError> create_entry_inner(
    BinderState& binder, SearchState& search, const std::string& entry_type, const std::string& title,
    const std::optional<std::string>& parent, const std::map<std::string, document_io::YamlValue>& extra,
    const std::string& body, fs_watcher::OwnWriteRegistry* own_writes) {
  auto folder = story_bible::entry_parent_folder(parent);
  if (!folder) return std::unexpected(CommandError::invalid_input(std::move(folder.error())));

  CreatedEntry entry;
  fs::path root, file;
  bm::BinderTree tree_copy;
  document_io::DocumentMeta meta;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    bm::BinderTree& tree = locked->tree();
    root = tree.root;
    const fs::path folder_abs = project_manager::node_path(root, *folder);
    std::error_code ec;
    fs::create_directories(folder_abs, ec);
    if (ec) return std::unexpected(CommandError::io(ec.message()));

    bool created = false;
    // Taken before ensure_folder_path, which can add missing folders to the tree, so a rollback
    // removes those nodes as well as the entry.
    const bm::BinderTree before = tree;
    const std::optional<std::string> parent_ulid = ensure_folder_path(tree, *folder, created);
    const bm::ChildList* siblings = bm::find_child_list(tree, parent_ulid);
    // A name is taken if it exists on disk or belongs to a visible sibling in the tree, as a
    // node's file may be absent from disk. A failed disk check also counts as taken, so that an
    // unreadable path is not mistaken for a free one.
    auto taken = [&](const std::string& name) {
      std::error_code exists_ec;
      if (fs::exists(folder_abs / name, exists_ec) || exists_ec) return true;
      for (const bm::BinderNode& node : bm::visible_children(tree, parent_ulid)) {
        if (bm::node_file_name(node) == name) return true;
      }
      return false;
    };
    const std::string name = story_bible::entry_file_name(title, taken);
    // Drops the last three characters, so the name must end in a three-character extension, dot
    // included.
    const std::string stem = name.substr(0, name.size() - 3);

    entry.ulid = util_io::new_ulid();
    meta.id = entry.ulid;
    meta.title = title;
    meta.extra = extra;
    // Set after `extra` is copied, so the entry type wins over any "type" the caller passed in.
    meta.extra["type"] = document_io::YamlValue(entry_type);
    file = folder_abs / name;
    auto written = document_io::write_document(file, meta, body, "");
    if (!written) {
      // The document was not written, so restoring the tree is enough here. Later failures use
      // `undo`, which removes the file as well.
      tree = before;
      return std::unexpected(document_error_to_command_error(written.error()));
    }
    // Its echo is no outside change for the watcher to announce.
    if (own_writes != nullptr) fs_watcher::record_own_write(*own_writes, file, *written);

    bm::BinderNode node;
    node.ulid = entry.ulid;
    node.title = title;
    node.parent_ulid = parent_ulid;
    node.kind = bm::NodeKind::document;
    // The file name is stored only when it cannot be derived from the title, as when a clash
    // forced a different one.
    if (stem != bm::sanitize_file_name(title)) node.disk_name = stem;
    // Places the entry last among its siblings. The count must be read before insert_node changes
    // that list.
    node.order = siblings ? siblings->size() : 0;
    auto undo = [&] {
      std::error_code ignored;
      fs::remove(file, ignored);
      tree = before;
    };
    auto rel = bm::insert_node(tree, std::move(node));
    if (!rel) {
      undo();
      return std::unexpected(CommandError::internal(rel.error().message()));
    }
    // Saved last, once the file exists, so the stored structure does not name a document that
    // failed to be written.
    if (auto saved = save_binder_structure(tree); !saved) {
      undo();
      return std::unexpected(saved.error());
    }
    entry.disk_path = rel->generic_string();
    // Copied while still locked, so the indexing below sees the tree exactly as it was saved.
    tree_copy = tree;
  }
  index_new_entry(search, tree_copy, root, file, entry, *folder, meta.extra);
  return entry;
}

std::expected<CreatedEntry, CommandError> create_story_entry(const CreateStoryEntryArgs& args, BinderState& binder,
                                                             SearchState& search, fs_watcher::OwnWriteRegistry* own_writes) {
  return create_entry_inner(binder, search, args.entry_type, args.title, args.parent_path, {}, "", own_writes);
}

// Works like create_entry_inner, but leaves the naming, the folder on disk and the saving to the
// binder's shared create step, and then adds the folder's own metadata file.
std::expected<BinderNodeDto, CommandError> create_bible_folder(BinderState& binder, SearchState& search,
                                                               const std::string& title,
                                                               const std::optional<std::string>& parent) {
  auto folder = story_bible::entry_parent_folder(parent);
  if (!folder) return std::unexpected(CommandError::invalid_input(std::move(folder.error())));

  BinderNodeDto made;
  bm::BinderTree tree_copy;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    bm::BinderTree& tree = locked->tree();
    std::error_code ec;
    fs::create_directories(project_manager::node_path(tree.root, *folder), ec);
    if (ec) return std::unexpected(CommandError::io(ec.message()));

    bool created = false;
    // Also covers parent folders that ensure_folder_path adds, so a failed create leaves none of
    // them in the tree.
    const bm::BinderTree before = tree;
    const std::optional<std::string> parent_ulid = ensure_folder_path(tree, *folder, created);
    // The binder's own create: a free title, the folder on disk and project.json saved.
    auto dto = binder_steps::create_in_tree(tree, CreateNodeArgs{parent_ulid, "folder", title, std::nullopt},
                                            util_io::new_ulid());
    if (!dto) {
      tree = before;
      return std::unexpected(std::move(dto.error()));
    }
    made = std::move(*dto);
    // Its identity survives a rename or move outside the application; a folder without one is
    // still valid, so a failure here is only logged.
    const fs::path abs = project_manager::node_path(tree.root, made.disk_path);
    if (auto saved = project_model::save_folder_meta(abs, project_model::FolderMeta{made.ulid, made.title, std::nullopt});
        !saved) {
      util_io::log_warn(kStoryBibleLogTarget, "create_bible_folder: could not write the folder file of {}: {}",
                        made.disk_path, saved.error().message());
    }
    tree_copy = tree;
  }
  // Seeding the new folder's full path adds rows for any missing parents too.
  binder_steps::with_index(search, [&](db_index::IndexDb& db) { seed_folder_rows(db, tree_copy, made.disk_path); });
  return made;
}

// Checks that both the source and the target lie in the story bible, picks a free title and leaves
// the copying to duplicate_subtree. The tree lock is released before that call, which is given the
// binder itself.
std::expected<std::string, CommandError> duplicate_bible_node(BinderState& binder, SearchState& search,
                                                              const std::string& src_ulid,
                                                              const std::optional<std::string>& target_parent,
                                                              std::string_view locale,
                                                              fs_watcher::OwnWriteRegistry* own_writes) {
  const auto target = story_bible::entry_parent_folder(target_parent);
  std::string title;
  bm::NodeKind kind = bm::NodeKind::document;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    auto source = binder_steps::duplicate_source(locked->tree(), src_ulid);
    if (!source) return std::unexpected(std::move(source.error()));
    // The first path component decides whether the source is in the story bible. An invalid target
    // gets the same error, and past this check `target` can be dereferenced.
    if (source->rel.empty() || *source->rel.begin() != fs::path(bm::bible_folder_name) || !target) {
      return std::unexpected(CommandError::invalid_input(std::string(binder_steps::kAcrossTheBoundary)));
    }
    // Copied out because `source->node` refers to the tree, which is unlocked at the end of this
    // block.
    title = source->node->title;
    kind = source->node->kind;
  }

  std::string copy_title;
  {
    auto locked = binder_steps::lock_tree(binder);
    if (!locked) return std::unexpected(locked.error());
    copy_title = unique_copy_name(project_manager::node_path(locked->tree().root, *target), title, kind, locale);
  }
  return duplicate_subtree(binder, search, src_ulid, copy_title, DuplicateScope{"bible", true},
                           DuplicateTarget{std::nullopt, *target}, own_writes);
}

// Conversion comes first, so a document that cannot be read is refused before anything is written
// to the project.
std::expected<ImportDocumentReply, CommandError> import_document(const ImportDocumentArgs& args, BinderState& binder,
                                                                 SearchState& search,
                                                                 fs_watcher::OwnWriteRegistry* own_writes) {
  auto converted = import_service::convert_single_document(args.bytes, args.filename);
  if (!converted) return std::unexpected(CommandError::invalid_input(std::move(converted.error())));

  fs::path root;
  {
    auto project = lock_state(binder.project);
    if (!project) return std::unexpected(std::move(project.error()));
    if (!(*project)->has_value()) return std::unexpected(CommandError::invalid_input("no project open"));
    // Only the path is kept; the project lock is released before the images are written and the
    // entry is created.
    root = (**project)->root;
  }

  // The images go first because the body's placeholders can be replaced only once their stored
  // locations are known.
  auto assets = story_bible::write_import_assets(root, converted->images);
  if (!assets) return std::unexpected(CommandError::io(std::move(assets.error())));
  const std::string body = story_bible::replace_asset_tokens(std::move(converted->markdown), *assets);

  // A title given by the caller is used as it is, even if empty; the file name serves only when
  // none was given.
  const std::string title = args.title ? *args.title : story_bible::import_title(args.filename);
  auto entry = create_entry_inner(binder, search, args.entry_type, title, args.parent_path, {}, body, own_writes);
  if (!entry) return std::unexpected(std::move(entry.error()));

  ImportDocumentReply reply;
  reply.entry = std::move(*entry);
  reply.counts = converted->counts;
  // Tells the user's side by name which kinds of content the conversion left out.
  for (import_service::DroppedKind kind : converted->dropped) {
    reply.dropped.emplace_back(import_service::dropped_kind_name(kind));
  }
  util_io::log_info(kStoryBibleLogTarget, "import_document: {} -> {} ({} images)", args.filename,
                    reply.entry.disk_path, assets->size());
  return reply;
}

}  // namespace velmora::command_api
