// The save road: file write with the content-hash check, the conflict answer with the automatic
// merge, then everything derived from the new text in a fixed order (own-write record, index
// rows, automatic snapshot, autosave_done, synchronisation, document-changed). The index rows
// are queued for the index writer (IndexWriteQueue): every index reader applies them first.
// The document's lock is held from the hash check to the queued rows, so that of two saves
// based on one version the second answers the conflict, and file and index hold the first.
// A save naming a gone file with the version the writer read follows the file another program
// renamed it to (found by the id), rather than bringing the old name back beside it.
#include <chrono>
#include <utility>

#include "velmora/binder-model/rel_path.hpp"
#include "velmora/command-api/document_locks.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/path_ops.hpp"
#include "velmora/command-api/project_meta.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/command-api/watcher_react.hpp"
#include "velmora/db-index/keywords.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/document-merge/three_way_merge.hpp"
#include "velmora/document-io/front_matter_scan.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/story-bible/craft_metadata.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/log.hpp"
#include "velmora/util-io/text_stats.hpp"
#include "document_write_moved.hpp"

namespace velmora::command_api {

namespace dio = document_io;
namespace dr = document_revision;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kYourEditLabel = "Before automatic merge (your edit)";
constexpr std::string_view kIncomingLabel = "Before automatic merge (incoming)";

// A binder folder above a saved document, for a folder row the index may still lack (folders
// made since the open have none).
struct Ancestor {
  std::string ulid;
  std::string rel_path;
  std::string title;
};

// What a save learns from the binder: where the project is, the index its rows are for, and
// the binder parent of the document (search by folder follows it).
struct Resolved {
  fs::path root;
  ConfinedPath path;
  std::uint64_t index_generation = 0;
  bool in_binder = false;  // the binder holds the document: parent_ulid is its parent
  std::optional<std::string> parent_ulid;
  std::optional<std::string> node_rel_path;  // the file the binder names for it, when not trashed
  std::vector<Ancestor> ancestors;  // parent first
  DocumentLockHold hold;            // a write's: the document's lock
};

std::vector<Ancestor> ancestors_of(const binder_model::BinderTree& tree, const binder_model::BinderNode& node) {
  std::vector<Ancestor> out;
  for (auto parent = node.parent_ulid; parent;) {
    const binder_model::BinderNode* folder = binder_model::find_node(tree, *parent);
    if (folder == nullptr || out.size() > tree.nodes.size()) break;
    auto rel = binder_model::node_disk_path(tree, *parent);
    if (!rel) break;
    out.push_back({folder->ulid, rel->generic_string(), folder->title});
    parent = folder->parent_ulid;
  }
  return out;
}

// The rows are written in the queue's transaction (IndexWriteQueue::Write::in_transaction), or
// in one of their own when the index could not begin it.
std::expected<void, db_index::DbError> upsert_row(db_index::IndexDb& db, const db_index::NodeRecord& row) {
  return db.in_transaction() ? db_index::upsert_node_in_transaction(db, row) : db_index::upsert_node(db, row);
}

// Folder rows for the ancestors the index lacks, top first, each under its parent.
void seed_ancestor_rows(db_index::IndexDb& db, const std::vector<Ancestor>& ancestors) {
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    if (db_index::node_by_ulid(db, it->ulid)) continue;
    db_index::NodeRecord row;
    row.ulid = it->ulid;
    row.kind = "folder";
    row.disk_path = it->rel_path;
    row.title = it->title;
    row.scope = it->rel_path.size() > 10 && it->rel_path.starts_with("StoryBible/") ? "bible" : "manuscript";
    if (it != ancestors.rbegin()) row.parent_ulid = std::prev(it)->ulid;
    (void)upsert_row(db, row);
  }
}

// What the binder knows of the project and the document.
void read_binder(const OpenBinder& open, std::string_view ulid, Resolved& resolved) {
  resolved.root = open.root;
  resolved.index_generation = open.index_generation;
  if (const binder_model::BinderNode* node = ulid.empty() ? nullptr : binder_model::find_node(open, ulid)) {
    resolved.in_binder = true;
    resolved.parent_ulid = node->parent_ulid;
    resolved.ancestors = ancestors_of(open, *node);
    if (auto rel = binder_model::node_disk_path(open, ulid); rel && !node->trashed) {
      resolved.node_rel_path = binder_model::normalize_rel_path({}, *rel);
    }
  }
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A save made before another program renamed its document names the old file, now gone, while
// the node has followed the file: the save goes to the file the node names, or it would bring
// the old name back beside it (two files with one id, the newest words in the one the binder
// does not show).
// Without the version the writer read (`expected_hash` empty) the file the node names now cannot
// be checked against it, and is not overwritten: the save makes the file it names, both texts
// kept.
void follow_moved_node(const Resolved& resolved, ConfinedPath& target, std::string_view expected_hash) {
  if (expected_hash.empty() || !resolved.node_rel_path || *resolved.node_rel_path == target.rel_path ||
      file_exists(target.disk_path)) {
    return;
  }
  auto moved = confine_write_target(resolved.root, *resolved.node_rel_path);
  if (moved && file_exists(moved->disk_path)) target = std::move(*moved);
}

std::expected<Resolved, CommandError> resolve_under_binder_lock(BinderState& binder, std::string_view path) {
  Resolved resolved;
  {
    auto project = lock_state(binder.project);
    if (!project) return std::unexpected(std::move(project.error()));
    if (!(*project)->has_value()) return std::unexpected(no_project_open());
    read_binder(***project, {}, resolved);
  }
  auto confined = confine_to_project(resolved.root, path);
  if (!confined) return std::unexpected(std::move(confined.error()));
  resolved.path = std::move(*confined);
  return resolved;
}

// A save that names a gone file with the version the writer read: another program may have
// renamed or moved the document before the watcher told of it (its node still names the old
// file). Written back at the old name, the newest words would sit beside the older ones under
// one id, and the watcher could no longer take the renamed file for the node's.
bool may_have_moved(const ConfinedPath& target, std::string_view ulid, std::string_view expected_hash) {
  return !expected_hash.empty() && !ulid.empty() && !file_exists(target.disk_path);
}

// Resolves a write target under the binder lock and takes its document lock before that is
// released; a lock held elsewhere is waited for with the binder released, then the path is
// resolved again (a binder operation may have moved the file meanwhile). A target that may have
// moved is looked for once, with the binder released; when found, the node follows it as the
// watcher's reaction would, and the save goes there with its hash check. The path's disk_path
// is the file written.
std::expected<Resolved, CommandError> lock_write_target(const CoreServices& services, BinderState& binder,
                                                        SearchState& search, std::string_view path,
                                                        std::string_view ulid, std::string_view expected_hash) {
  bool looked = false;
  std::optional<std::string> found;  // where the look found the document
  for (;;) {
    fs::path key;
    fs::path look_under;
    {
      auto project = lock_state(binder.project);
      if (!project) return std::unexpected(std::move(project.error()));
      if (!(*project)->has_value()) return std::unexpected(no_project_open());
      Resolved resolved;
      read_binder(***project, ulid, resolved);
      auto confined = confine_write_target(resolved.root, path);
      if (!confined) return std::unexpected(std::move(confined.error()));
      follow_moved_node(resolved, *confined, expected_hash);
      if (found && !file_exists(confined->disk_path)) {
        // The binder could not follow the file (or it moved again): the file itself is written.
        auto there = confine_write_target(resolved.root, *found);
        if (there && file_exists(there->disk_path)) *confined = std::move(*there);
      }
      if (!looked && may_have_moved(*confined, ulid, expected_hash)) {
        look_under = resolved.root;
      } else {
        key = document_lock_key(confined->disk_path);
        if (auto hold = document_locks().try_lock(key)) {
          resolved.path = std::move(*confined);
          resolved.hold = std::move(*hold);
          return resolved;
        }
      }
    }
    if (!look_under.empty()) {
      looked = true;
      found = document_write_detail::find_moved_document(look_under, ulid, expected_hash);
      if (found) {
        (void)follow_document_moved_outside(binder, &search, services.events.get(), look_under, ulid, *found);
      }
      continue;
    }
    document_locks().wait_until_free(key);
  }
}

CommandError conflict_answer(const std::string& expected, const std::string& actual,
                             const std::optional<std::string>& merged_body) {
  CommandError error = document_error_to_command_error(dio::DocumentError::conflict(expected, actual));
  if (merged_body) error.details->set("mergedBody", *merged_body);
  return error;
}

// The conflict of a save: the plain answer, a merged answer, or (the versions agree) the hash of
// the file on disk to go on with.
std::expected<std::string, CommandError> handle_conflict(const CoreServices& services, const fs::path& root,
                                                         const fs::path& disk_path,
                                                         const dio::DocumentMeta& meta, const std::string& body,
                                                         const std::string& expected, const std::string& actual) {
  const auto plain = [&] { return std::unexpected(conflict_answer(expected, actual, std::nullopt)); };
  const std::optional<fs::path> cache = services.cache_dir ? services.cache_dir(root) : std::nullopt;
  if (!cache) return plain();
  const std::optional<std::string> base_text = project_manager::read_sync_base_doc(*cache, meta.id);
  if (!base_text) return plain();
  auto base = dio::parse_document_text(*base_text);
  if (!base) return plain();
  auto theirs = dio::read_document(disk_path);
  if (!theirs) return plain();

  // Ours is the base copy plus the writer's edit: without the base's vector the edit would look
  // unrelated to the base and every merge would end as a conflict.
  dio::Document ours{meta, body, {}};
  ours.meta.rev = base->meta.rev;
  // Base and theirs were read from files; ours is compared as it would be written (line endings
  // normalised, a final line break), or a last line without its break conflicts with any change
  // after it.
  if (auto written = dio::parse_document_text(dio::serialize_document(ours.meta, ours.body))) {
    ours.body = std::move(written->body);
  }

  const document_merge::DocumentMergeOutcome outcome = document_merge::three_way_merge_document(*base, ours, *theirs, dr::installer_id());
  if (std::holds_alternative<document_merge::DocumentMergeOutcome::AlreadyEqual>(outcome.value)) {
    return theirs->content_hash;
  }
  if (std::holds_alternative<document_merge::DocumentMergeOutcome::TakeVersion>(outcome.value)) return plain();
  if (const auto* merged = std::get_if<document_merge::DocumentMergeOutcome::Merged>(&outcome.value)) {
    // A merge is written only when both sides can be taken back from their snapshots.
    if (!services.snapshots) return plain();
    if (!services.snapshots->take_snapshot(root, meta.id, dio::serialize_document(ours.meta, ours.body),
                                           SnapshotKind::pre_rollback, std::string(kYourEditLabel)) ||
        !services.snapshots->take_snapshot(root, meta.id, dio::serialize_document(theirs->meta, theirs->body),
                                           SnapshotKind::pre_rollback, std::string(kIncomingLabel))) {
      return plain();
    }
    auto written = dio::write_document_with_vector(disk_path, merged->meta, merged->body, merged->rev,
                                                  theirs->content_hash);
    if (written) {
      dio::DocumentMeta stored = merged->meta;
      stored.rev = merged->rev;
      (void)project_manager::write_sync_base(*cache, meta.id, dio::serialize_document(stored, merged->body));
    }
    return plain();
  }
  const auto& conflict = std::get<document_merge::DocumentMergeOutcome::Conflict>(outcome.value);
  return std::unexpected(conflict_answer(expected, actual, conflict.text));
}

void update_index_rows(db_index::IndexDb& db, const dio::DocumentMeta& meta, const std::string& body,
                       const std::string& index_path, const std::string& new_hash,
                       const std::optional<std::optional<std::string>>& parent_ulid,
                       const std::vector<Ancestor>& ancestors) {
  auto found = db_index::node_by_ulid(db, meta.id);
  db_index::NodeRecord row;
  if (found) {
    row = std::move(*found);
  } else {
    row.ulid = meta.id;
    row.kind = "document";
    row.disk_path = index_path;
    row.scope = index_path.size() >= 11 && index_path.starts_with("StoryBible/") ? "bible" : "manuscript";
  }
  row.word_count = static_cast<std::int64_t>(util_io::count_words(dio::serialize_document(meta, body)));
  // The binder's parent when it knows the document; a parent without a row is no link (the
  // column references node rows).
  if (parent_ulid) {
    seed_ancestor_rows(db, ancestors);
    const std::optional<std::string>& parent = *parent_ulid;
    row.parent_ulid = parent && db_index::node_by_ulid(db, *parent) ? parent : std::nullopt;
  }
  row.title = meta.title;
  row.synopsis = meta.synopsis;
  row.language = meta.language;
  row.label = meta.label;
  row.status = meta.status;

  bool rows_written = true;
  if (auto upserted = upsert_row(db, row); !upserted) {
    rows_written = false;
    util_io::log_warn(kDocumentOpsLogTarget, "index write failed for {}: {}", meta.id, upserted.error().message());
  }
  if (auto fts = db_index::update_fts_body(db, meta.id, body); !fts) {
    rows_written = false;
    util_io::log_warn(kDocumentOpsLogTarget, "index body write failed for {}: {}", meta.id, fts.error().message());
  }
  replace_wiki_links(db, meta.id, body);
  if (row.scope == "bible") {
    const std::vector<std::string> tags = tags_from_meta(meta.extra);
    (void)db_index::replace_keywords(db, meta.id, tags);
    story_bible::index_craft_metadata(db, meta.id, meta.extra);
  }
  // The new hash goes in last, and only over rows that were written: a process that dies before
  // it, or a refused row or body, leaves the old hash, and the next open indexes the file again
  // because its hash differs.
  if (!rows_written) return;
  if (auto stamped = db.execute("UPDATE node SET content_hash = ?2 WHERE ulid = ?1", {meta.id, new_hash}); !stamped) {
    util_io::log_warn(kDocumentOpsLogTarget, "index hash write failed for {}: {}", meta.id, stamped.error().message());
  }
}

void request_auto_snapshot(const CoreServices& services, SnapshotState& snapshot, const fs::path& root,
                           const dio::DocumentMeta& meta, const fs::path& disk_path, const std::string& new_hash,
                           const std::string& expected_hash) {
  auto record = snapshot.record.lock();
  if (!record) {
    // The file is saved and indexed: the editor must still learn its new hash, so the lost
    // snapshot is only logged.
    util_io::log_warn(kDocumentOpsLogTarget, "auto-snapshot skipped for {}: {}", meta.id, record.error().message());
    return;
  }
  const bool changed = new_hash != expected_hash;
  const auto now = services.clock ? services.clock->now() : std::chrono::steady_clock::now();
  auto& last = (*record)->last_auto_snapshot;
  if (auto it = last.find(meta.id); it != last.end()) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - it->second).count();
    if (elapsed < kAutoSnapshotIntervalSeconds) return;
  }
  if (!changed) return;
  last[meta.id] = now;
  if (services.snapshots) services.snapshots->start_auto_snapshot(disk_path, root, meta.id);
}

// How much of a file a save reads first to see whether its front matter holds a comment.
constexpr std::size_t kFrontMatterHeadBytes = 64 * 1024;

// The file a save takes its front matter's extra entries, lines and comments from: read when the
// page sent extra entries or the front matter holds a "#", else none. Known from the file's head
// when the front matter ends in it: a long document without comments is not read twice.
std::optional<std::string> file_for_front_matter(const fs::path& disk_path, bool extra) {
  if (!extra) {
    auto head = util_io::read_file_head(disk_path, kFrontMatterHeadBytes);
    if (!head) return std::nullopt;
    if (head->size() < kFrontMatterHeadBytes) {
      if (!dio::front_matter_holds_hash(*head)) return std::nullopt;
      return std::move(*head);
    }
    if (dio::front_matter_holds_hash_in_head(*head) == std::optional(false)) return std::nullopt;
  }
  auto bytes = util_io::read_file_bytes(disk_path);
  if (!bytes || (!extra && !dio::front_matter_holds_hash(*bytes))) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

void replace_wiki_links(db_index::IndexDb& db, const std::string& ulid, std::string_view body) {
  if (!db.execute("DELETE FROM story_link WHERE src_ulid = ?1", {ulid})) return;
  for (const std::string& target : wiki_link_targets(body)) {
    if (!db.execute("INSERT OR IGNORE INTO story_link (src_ulid, target_ulid, location) VALUES (?1, ?2, ?3)",
                    {ulid, target, nullptr})) {
      return;
    }
  }
}

std::expected<std::string, CommandError> apply_document_write(const CoreServices& services,
                                                              HashRegistryState& registry, BinderState& binder,
                                                              SearchState& search, SnapshotState& snapshot,
                                                              const WriteDocumentArgs& args) {
  dio::DocumentMeta meta = meta_from_args(args.meta);
  auto resolved = lock_write_target(services, binder, search, args.path, meta.id, args.expected_hash);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const fs::path& disk_path = resolved->path.disk_path;
  // The editor's extra went through its read reply: what it did not change is taken from the
  // file, and so are the lines it was written in (a changed entry is written from its value)
  // and the writer's comments.
  if (auto bytes = file_for_front_matter(disk_path, !meta.extra.empty())) {
    if (auto on_disk = dio::parse_document_text(*bytes)) {
      keep_unchanged_extra(meta.extra, args.meta.extra, on_disk->meta.extra);
      meta.extra_source = std::move(on_disk->meta.extra_source);
      meta.comments = std::move(on_disk->meta.comments);
    }
  }
  const std::string& index_path = resolved->path.rel_path;

  std::string new_hash;
  auto written = dio::write_document(disk_path, meta, args.body, args.expected_hash);
  if (written) {
    new_hash = std::move(*written);
  } else if (written.error().kind != dio::DocumentError::Kind::Conflict) {
    return std::unexpected(document_error_to_command_error(written.error()));
  } else {
    auto agreed = handle_conflict(services, resolved->root, disk_path, meta, args.body,
                                  written.error().expected_hash, written.error().actual_hash);
    if (!agreed) return std::unexpected(std::move(agreed.error()));
    new_hash = std::move(*agreed);
  }

  if (registry.registry) fs_watcher::record_own_write(*registry.registry, disk_path, new_hash);
  // Applied by the index writer, and by whoever takes the index lock before it does.
  search.queue_index_write(
      meta.id,
      IndexWriteQueue::Write::in_transaction(
          [meta, body = args.body, index_path, new_hash,
           parent = resolved->in_binder ? std::optional(resolved->parent_ulid) : std::nullopt,
           ancestors = resolved->ancestors](db_index::IndexDb& db) {
            update_index_rows(db, meta, body, index_path, new_hash, parent, ancestors);
          }),
      resolved->index_generation);
  resolved->hold.release();
  request_auto_snapshot(services, snapshot, resolved->root, meta, disk_path, new_hash, args.expected_hash);
  if (services.events) emit_string_event(*services.events, kAutosaveDoneEvent, new_hash);
  schedule_debounced_sync(services, resolved->root);
  if (services.events) {
    services.events->emit_app_event(kDocumentChangedEvent, document_changed_payload(index_path, new_hash));
  }
  return new_hash;
}

// Whether a link on the way leads the file out of the project. The save refuses such a path; the
// read refuses it too, or the editor would open a document none of whose saves could land, and a
// file outside the project would be shown through a link inside it. A path the file system
// cannot resolve is left to the read's own error.
namespace {
bool leads_outside(const fs::path& root, const fs::path& disk_path) {
  std::error_code root_ec, file_ec;
  const fs::path real_root = fs::weakly_canonical(root, root_ec);
  const fs::path real = fs::weakly_canonical(disk_path, file_ec);
  if (root_ec || file_ec) return false;
  const fs::path rel = real.lexically_relative(real_root);
  return rel.empty() || *rel.begin() == "..";
}
}  // namespace

std::expected<DocumentReply, CommandError> read_document_with_meta(std::string_view path, BinderState& binder) {
  auto resolved = resolve_under_binder_lock(binder, path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (leads_outside(resolved->root, resolved->path.disk_path)) {
    return std::unexpected(CommandError::invalid_input("Path is outside the project: " + std::string(path)));
  }
  auto document = dio::read_document(resolved->path.disk_path);
  if (!document) return std::unexpected(document_error_to_command_error(document.error()));
  DocumentReply reply;
  static_cast<dio::DocumentFields&>(reply) = std::move(static_cast<dio::DocumentFields&>(document->meta));
  reply.ulid = std::move(document->meta.id);
  reply.extra = extra_yaml_to_json(document->meta.extra);
  reply.body = std::move(document->body);
  reply.content_hash = std::move(document->content_hash);
  return reply;
}

std::expected<std::string, CommandError> load_snapshot_text(const CoreServices& services,
                                                            const std::string& snapshot_id, BinderState& binder) {
  auto root = open_binder_root(binder);
  if (!root) return std::unexpected(std::move(root.error()));
  if (!services.snapshots) return std::unexpected(CommandError::io("snapshot not found: " + snapshot_id));
  auto text = services.snapshots->read_snapshot(*root, snapshot_id);
  if (!text) return std::unexpected(snapshot_error_to_command_error(text.error()));
  return std::move(*text);
}

void schedule_debounced_sync(const CoreServices& services, const fs::path& root) {
  if (!services.cloud_sync) return;
  // The display name reads the settings file: not on the save road of an unconnected project.
  // store_pending_sync checks the remote again under its lock.
  if (services.cloud_sync->remote_name().empty()) return;
  const std::string display_name = project_display_name(root);
  const std::optional<bool> already_pending = services.cloud_sync->store_pending_sync(root, display_name);
  if (!already_pending || *already_pending) return;
  services.cloud_sync->start_debounced_upload(services.cloud_sync->remote_name(), services.cloud_sync->remote_base());
}

std::optional<dio::Document> find_merge_base(SnapshotService* snapshots, const fs::path& root,
                                             const std::optional<fs::path>& cache_dir, const std::string& ulid,
                                             const dio::RevisionVector& a, const dio::RevisionVector& b) {
  if (cache_dir) {
    if (auto text = project_manager::read_sync_base_doc(*cache_dir, ulid)) {
      if (auto parsed = dio::parse_document_text(*text)) return std::move(*parsed);
    }
  }
  dio::RevisionVector common;
  for (const auto& [id, count] : a) {
    auto it = b.find(id);
    const std::uint64_t other = it == b.end() ? 0 : it->second;
    if (std::min(count, other) > 0) common[id] = std::min(count, other);
  }
  if (!snapshots) return std::nullopt;
  auto entries = snapshots->load_snapshot_manifest(root);
  if (!entries) return std::nullopt;
  for (const SnapshotEntry& entry : entries_for_node(*entries, ulid)) {
    auto text = snapshots->read_snapshot(root, entry.id);
    if (!text) continue;
    auto parsed = dio::parse_document_text(*text);
    if (parsed && parsed->meta.rev == common) return std::move(*parsed);
  }
  return std::nullopt;
}

}  // namespace velmora::command_api
