// Opening a project into the managed states. Everything is built before a lock is taken, and
// each state is replaced whole, so no trace of the previous project survives an open.
#include "velmora/command-api/project_open.hpp"

#include <set>
#include <system_error>

#include "velmora/backup-service/backup_dir.hpp"
#include "velmora/binder-model/file_names.hpp"
#include "velmora/command-api/canvas_file.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/spelling/word_list.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json_writer.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/ulid.hpp"
#include "velmora/util-io/utf8.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;
namespace bm = binder_model;
namespace pm = project_manager;
using util_io::log_info;
using util_io::log_warn;

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string without_suffix(const std::string& name, std::string_view suffix) {
  // A name without the suffix comes back whole, so callers need not test for it first.
  return ends_with(name, suffix) ? name.substr(0, name.size() - suffix.size()) : name;
}

// The title to show and the name on disk. The disk name drops the extension for documents and
// canvases but keeps it for images.
struct TitleAndDiskName {
  std::string title;
  std::string disk_name;
};

TitleAndDiskName title_of(const fs::path& root, const project_model::ProjectNode& node) {
  const fs::path abs = pm::node_path(root, node.path);
  const std::string file_name = fs::path(node.path).filename().string();
  switch (node.kind) {
    case project_model::NodeKind::document: {
      const std::string stem = fs::path(node.path).stem().string();
      std::optional<std::string> title;
      // Only the head of the file is read, which keeps the cost of opening a project with many
      // long documents low.
      if (auto head = util_io::read_file_head(abs, document_io::kFileHeadBytes)) title = scan_document_title(*head);
      return {title.value_or(stem), stem};
    }
    case project_model::NodeKind::folder: {
      auto meta = project_model::load_folder_meta(abs);
      // Two checks: the load may fail, or succeed without finding any metadata. Both lead to the
      // folder name.
      if (meta && *meta) return {(*meta)->title, file_name};
      return {file_name, file_name};
    }
    case project_model::NodeKind::canvas: {
      // The suffix is removed as a whole, because stem() would cut only from the last dot.
      const std::string stem = without_suffix(file_name, pm::canvas_file_suffix);
      auto text = util_io::read_file_bytes(abs);
      std::optional<std::string> title = text ? canvas_title(*text) : std::nullopt;
      return {title.value_or(stem), stem};
    }
    case project_model::NodeKind::image: return {fs::path(node.path).stem().string(), file_name};
  }
  // Reached only for a kind that none of the cases names.
  return {file_name, file_name};
}

// Text that matches no known kind counts as a document.
bm::NodeKind kind_from_text(std::string_view kind) {
  if (kind == "folder") return bm::NodeKind::folder;
  if (kind == "canvas") return bm::NodeKind::canvas;
  if (kind == "image") return bm::NodeKind::image;
  return bm::NodeKind::document;
}

// Builds the record of a trashed file without a parent or an order. With an empty title, a
// document One.md gets One as title and disk name, while an image map.png keeps map.png for both.
bm::BinderNode trashed_node_record(const std::string& ulid, const std::string& title, const std::string& file_name,
                                   bm::NodeKind kind, bool from_bible) {
  std::string stem = file_name;
  if (kind == bm::NodeKind::document) stem = without_suffix(file_name, ".md");
  if (kind == bm::NodeKind::canvas) stem = without_suffix(file_name, pm::canvas_file_suffix);
  bm::BinderNode node;
  node.ulid = ulid;
  node.title = !title.empty() ? title : stem;
  node.disk_name = stem;
  node.trashed = true;
  node.trashed_from_bible = from_bible;
  node.kind = kind;
  return node;
}

// False (with the warning when asked) when a live node already holds the ULID.
bool claimable(const bm::BinderTree& tree, const std::string& ulid, const std::string& rel_path, bool warn) {
  const bm::BinderNode* existing = bm::find_node(tree, ulid);
  if (existing == nullptr) return true;
  // A holder that is itself trashed is a plain duplicate and is passed over without a warning;
  // only a clash with a live node is worth telling.
  if (!existing->trashed && warn) {
    auto live = bm::node_disk_path(tree, ulid);
    log_warn(kProjectOpenLogTarget,
             "trash reconcile: {} claims ulid {}, already held by the live node {} — keeping the live node and "
             "leaving the trashed copy out of the tree",
             rel_path, ulid, live ? live->generic_string() : std::string());
  }
  return false;
}

// True only when the entry is known to exist. The link itself is examined and not its target, so a
// dangling link still counts.
bool can_examine(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::exists(status);
}

// Restores trashed nodes from the index, which still knows their titles, kinds and scope. An index
// that cannot be opened or queried gives 0, the same answer as one without usable rows, and the
// caller then turns to the folder. The connection opened here closes on return, before
// open_project_folder opens the lasting one.
std::size_t reconcile_from_index(const fs::path& root, const fs::path& cache_dir, bm::BinderTree& tree) {
  auto db = db_index::open_index(pm::index_db_path(root, cache_dir));
  if (!db) return 0;
  auto rows = db_index::node_records(*db, "FROM node WHERE disk_path LIKE 'Trash/%' ORDER BY title COLLATE NOCASE");
  if (!rows) return 0;
  std::size_t added = 0;
  for (const auto& row : *rows) {
    // A row can outlive its file; such a row must not bring back a node with nothing behind it.
    if (!can_examine(pm::node_path(root, row.disk_path))) continue;
    if (!claimable(tree, row.ulid, row.disk_path, true)) continue;
    const std::string file_name = fs::path(row.disk_path).filename().string();
    // Only nodes the tree accepted are counted, since the count decides whether the folder is
    // scanned as well.
    if (bm::insert_node(tree, trashed_node_record(row.ulid, row.title, file_name, kind_from_text(row.kind),
                                                  row.scope == "bible"))) {
      ++added;
    }
  }
  return added;
}

// Rebuilds trashed nodes from the files alone, when the index gave none. It looks at one level and
// takes only canvases and .md files; subfolders, images and hidden names are skipped. No title is
// passed on, so each node is titled by its file name without the suffix.
void reconcile_from_folder(const fs::path& root, bm::BinderTree& tree) {
  std::error_code ec;
  for (fs::directory_iterator it(pm::trash_dir(root), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Kept apart from ec, so that a failed type check skips this entry alone instead of ending the
    // loop.
    std::error_code type_ec;
    if (name.empty() || name.front() == '.' || !it->is_regular_file(type_ec)) continue;
    std::string ulid;
    bm::NodeKind kind;
    if (ends_with(name, pm::canvas_file_suffix)) {
      kind = bm::NodeKind::canvas;
      // No ULID is read from a canvas here, so it gets a new one each time the trash is rebuilt
      // this way.
      ulid = util_io::new_ulid();
    } else if (ends_with(name, ".md")) {
      kind = bm::NodeKind::document;
      auto head = util_io::read_file_head(it->path(), document_io::kFileHeadBytes);
      auto id = head ? document_io::scan_front_matter(*head) : std::nullopt;
      // The document keeps the ULID in its front matter, and gets a new one when the head is
      // unreadable or holds none. Of two trashed copies with the same ULID, the first one listed
      // stays and claimable refuses the other.
      ulid = id ? *id : util_io::new_ulid();
    } else {
      continue;
    }
    const std::string rel = "Trash/" + name;
    if (!claimable(tree, ulid, rel, true)) continue;
    (void)bm::insert_node(tree, trashed_node_record(ulid, {}, name, kind, false));
  }
}

// Chooses the backup folder override for this machine. A record in the cache folder decides the
// matter whatever it holds; only without one is the value from the project settings considered.
// That value may have been written on another machine, so it is adopted only if it fits this one.
std::optional<std::string> decide_backup_override(const project_model::ProjectSettings& settings, const fs::path& cache) {
  std::error_code ec;
  const auto entry = fs::symlink_status(pm::backup_dir_override_path(cache), ec);
  if (!ec && entry.type() != fs::file_type::not_found) return pm::read_backup_dir_override(cache);

  const std::string value(util_io::trim_ascii(settings.backup_dir));
  if (value.empty()) return std::nullopt;
  const fs::path dir(value);
  std::error_code dir_ec, parent_ec;
  // The path must be absolute and the folder or its parent must exist. With /mnt/disk present,
  // /mnt/disk/backups is accepted before it exists, because the open creates missing folders
  // later. The empty value was turned away above, so front() is valid.
  if (value.front() == '/' && (fs::is_directory(dir, dir_ec) || fs::is_directory(dir.parent_path(), parent_ec))) {
    // A failed write is only logged: the override still holds for this open.
    if (auto written = pm::write_backup_dir_override(cache, value); !written) {
      log_warn(kBackupDirLogTarget, "backup-dir: could not record the adopted override: {}", written.error().message());
    } else {
      log_info(kBackupDirLogTarget, "backup-dir: adopted the previously synced override {}", value);
    }
    return value;
  }
  log_info(kBackupDirLogTarget,
           "backup-dir: not adopting the synced override {} — it is not usable on this machine; falling back to the "
           "default until one is chosen here",
           value);
  (void)pm::write_backup_dir_override(cache, std::nullopt);
  return std::nullopt;
}

// The project's user dictionary; empty when it is absent or unreadable (logged).
std::set<std::string> read_user_dictionary(const fs::path& root) {
  const fs::path file = pm::custom_dictionary_path(root);
  std::error_code ec;
  // A file that is absent or cannot be examined gives the empty set without a log line.
  if (!fs::exists(fs::status(file, ec))) return {};
  auto text = util_io::read_file_bytes(file);
  if (!text) {
    log_warn(kProjectOpenLogTarget, "spellcheck: failed to load custom dictionary: I/O error: {}",
             text.error().message());
    return {};
  }
  // The file is taken whole or not at all: one invalid byte leaves out every word in it.
  if (!util_io::is_valid_utf8(*text)) {
    log_warn(kProjectOpenLogTarget, "spellcheck: failed to load custom dictionary: I/O error: {}",
             "stream did not contain valid UTF-8");
    return {};
  }
  // Unicode white space around a word, CR LF and blank lines are taken as they come.
  return spelling::parse_word_list(*text);
}

}  // namespace

// Finds the title in two steps: a quick scan of the front matter, then a proper decoding only if
// the value is quoted and holds a backslash. Anything that goes wrong in the second step leaves
// the scanned title in place.
std::optional<std::string> scan_document_title(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, std::min(bytes.size(), document_io::kFileHeadBytes));
  // The whole head must be text: a character cut at the limit counts as not UTF-8.
  if (document_io::file_head_text(bytes).size() != head.size()) return std::nullopt;
  // The document reader's front matter, as the index and the watcher scan it.
  std::optional<std::string> title = document_io::scan_front_matter_field(head, "title:");
  if (!title) return title;
  // The scan only strips quotes, but the writer escapes a quoted title: decode the same line
  // with the document reader so a title holding a quote or a backslash shows as typed.
  for (const std::string_view line : document_io::front_matter_lines(head)) {
    if (!line.starts_with("title:")) continue;
    const std::string_view value = util_io::trim_ascii(line.substr(6));
    // An empty value or one made of quotes alone is passed over, and a later title line may still
    // match.
    if (value.find_first_not_of('"') == std::string_view::npos) continue;
    // Without a backslash the quoted form holds the title as it is.
    if (!value.starts_with('"') || value.find('\\') == std::string_view::npos) break;
    // A line title: "Say \"hi\"" is decoded here to Say "hi", without the backslashes.
    auto decoded = document_io::quoted_scalar_text(value);
    if (decoded && !decoded->empty()) return decoded;
    break;
  }
  return title;
}

// Adds the layout's nodes depth first, each parent before its children. The order counter is
// shared by all levels through the reference: a node A with child B, followed by C, gives 0, 1 and
// 2.
void scan_project_tree(const fs::path& root, const std::vector<project_model::ProjectNode>& nodes, bm::BinderTree& tree,
                       const std::optional<std::string>& parent, std::uint64_t& order) {
  // Catches a ULID repeated within one list of siblings. A repeat elsewhere in the tree is left to
  // insert_node.
  std::set<std::string> seen;
  for (const project_model::ProjectNode& layout_node : nodes) {
    if (!seen.insert(layout_node.ulid).second) continue;
    TitleAndDiskName names = title_of(root, layout_node);
    bm::BinderNode node;
    node.ulid = layout_node.ulid;
    node.parent_ulid = parent;
    // The disk name is stored only if the title does not already lead to it. The comparison has to
    // come before the title is moved out below.
    if (title_to_file_stem(names.title) != names.disk_name) node.disk_name = names.disk_name;
    node.title = std::move(names.title);
    node.section_type = layout_node.section_type;
    node.order = order++;
    node.kind = layout_node.kind;
    // If the tree refuses a node, its whole subtree is left out, as the children would have no
    // parent. node is moved from here, so the recursion takes the ULID from the layout.
    if (bm::insert_node(tree, std::move(node))) {
      scan_project_tree(root, layout_node.children, tree, layout_node.ulid, order);
    }
  }
}

// Adds the trashed nodes after the live ones. The index is preferred, as it knows more than the
// files do, and the results are not merged: a single node restored from it is enough to skip the
// folder scan.
void reconcile_index_on_open(const fs::path& root, const std::optional<fs::path>& cache_dir, bm::BinderTree& tree) {
  std::error_code ec;
  if (!fs::is_directory(pm::trash_dir(root), ec)) return;
  if (cache_dir) {
    const std::size_t added = reconcile_from_index(root, *cache_dir, tree);
    if (added > 0) {
      log_info(kProjectOpenLogTarget, "reconciled {} trashed node(s) from index on open", added);
      return;
    }
  }
  reconcile_from_folder(root, tree);
}

// Gives compact JSON with root before name, such as {"root":"/books/One","name":"One"}.
std::string serialize_project_ref(const fs::path& root, std::string_view name) {
  std::string out;
  util_io::json::Writer writer(out, util_io::json::Style::compact);
  writer.begin_object();
  writer.key("root");
  writer.string(root.string());
  writer.key("name");
  writer.string(name);
  writer.end_object();
  return out;
}

namespace {

void announce_layout_recovery(const CoreServices& services, const pm::OpenedProject& project) {
  if (!project.layout_recovered || !services.events) return;
  namespace sj = util_io::json;
  // The path is null when the layout was recovered without a copy of the corrupt one being kept.
  sj::Value path = project.corrupt_layout_copy ? sj::Value::string(project.corrupt_layout_copy->string()) : sj::Value::null();
  services.events->emit_app_event(kProjectLayoutRecoveredEvent, sj::Value::object({{"path", {}, std::move(path)}}));
}

}  // namespace

void open_project_folder(const CoreServices& services, const ProjectStates& states, pm::OpenedProject project,
                         const std::optional<fs::path>& cache_dir) {
  const fs::path root = project.root;
  // Index writes the previous project's saves queued reach its index before it is replaced;
  // saves of the binder built here queue theirs for this open's index only.
  const std::uint64_t generation = states.search.next_generation();
  (void)states.search.lock_index_ignoring_poison();
  // The opener's own connection is not kept: the search state opens one of its own below.
  project.index.reset();

  OpenBinder binder;
  // Assigns only the tree part of the binder; the name and the index generation are its own
  // members and are set after it.
  static_cast<bm::BinderTree&>(binder) = bm::new_tree(root);
  binder.name = project.settings.name;
  binder.index_generation = generation;
  std::uint64_t order = 0;
  // Live nodes must go in before the trash is reconciled, because claimable lets whichever node is
  // already in the tree keep its ULID.
  scan_project_tree(root, project.layout.nodes, binder, std::nullopt, order);
  reconcile_index_on_open(root, cache_dir, binder);

  const std::optional<std::string> default_parent =
      services.app_setting_string ? services.app_setting_string(kDefaultParentDirSetting) : std::nullopt;
  // Without a cache folder no override applies, not even the one in the project settings.
  const std::optional<std::string> override_dir =
      cache_dir ? decide_backup_override(project.settings, *cache_dir) : std::nullopt;
  const fs::path override_path = override_dir ? fs::path(*override_dir) : fs::path();
  const fs::path parent_path = default_parent ? fs::path(*default_parent) : fs::path();
  const fs::path backups = backup_service::resolve_backup_dir(
      backup_service::default_backup_dir(root, project.settings.name, override_path, parent_path),
      util_io::utf8_lossy(root.string()));
  std::error_code mkdir_ec;
  fs::create_directories(backups, mkdir_ec);
  // A missing backup folder is no reason to refuse the project, so the open goes on after the
  // warning.
  if (mkdir_ec) {
    log_warn(kProjectOpenLogTarget, "backup: could not create backups dir {}: {}", backups.string(), mkdir_ec.message());
  }

  std::set<std::string> user_words = read_user_dictionary(root);
  {
    // The records derived from the project change with it, under its lock (BinderState).
    auto held = states.binder.project.lock_ignoring_poison();
    *held = std::move(binder);
    *states.backup.config.lock_ignoring_poison() = BackupConfig{backups, RetentionPolicy{}};
    states.snapshot.record.lock_ignoring_poison()->last_auto_snapshot.clear();
    if (states.spellcheck.record) states.spellcheck.record->lock_ignoring_poison()->user_words = std::move(user_words);
  }

  const fs::path index_path = pm::index_db_path(root, cache_dir);
  auto index = db_index::open_index(index_path);
  if (!index) {
    log_warn(kProjectOpenLogTarget,
             "search: could not open the index at {} ({}) — search will be unavailable for this project until the "
             "next open",
             index_path.string(), index.error().message());
  }
  // An empty index is installed on failure too, so searches cannot go on answering from the
  // previous project. The generation is the one given to the binder above, which ties its queued
  // saves to this index.
  states.search.install_index(index ? SearchState::Index(std::move(*index)) : SearchState::Index(), generation);

  // Told only after the binder and the index are in place, so a listener that reacts at once finds
  // the new project.
  announce_layout_recovery(services, project);

  auto started = fs_watcher::ProjectWatcher::start(root, states.registry.registry);
  if (!started) {
    log_warn(kProjectOpenLogTarget, "fs-watcher: failed to start ProjectWatcher: {}", started.error().message());
    return;
  }
  {
    auto watcher = states.watcher.watcher.lock_ignoring_poison();
    watcher->reset();
    watcher->emplace(std::move(started->watcher));
  }
  if (services.start_watch_reactions) {
    // The watcher is stored before its events are handed on, so the reactions start with it
    // already in the state.
    services.start_watch_reactions(root, std::move(started->events), states.registry.registry);
  }
}

}  // namespace velmora::command_api
