/*
 * Brings the rows of the index into line with the entries of the layout, one entry after another.
 * For each entry the row at its path and the row with its ulid are looked up, and the combination
 * decides whether a row is added, moved to another path, given another ulid or left alone. Lookups
 * come from a snapshot in memory until the first entry that is out of step, then from the
 * database, so later entries see what earlier ones wrote. A problem with one entry is logged and
 * the rest still run. Parents are filled in last, from the same entries.
 */
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "align_internal.hpp"
#include "velmora/binder-model/rel_path.hpp"
#include "velmora/db-index/node_rows.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/project-model/folder_meta.hpp"
#include "velmora/util-io/log.hpp"

namespace velmora::project_manager::detail {
namespace {

namespace fs = std::filesystem;
using db_index::IndexDb;
using db_index::NodeRecord;

// Repairs are info; rows merely added are debug, since a new index adds one for every node and
// the caller logs their count.
void log_changed(std::string_view message, const LayoutEntry& entry,
                 util_io::LogLevel level = util_io::LogLevel::info) {
  util_io::log_record({level, std::string(kRebuildLogTarget), std::string(message),
                       {{"path", entry.path}, {"ulid", entry.ulid}}});
}

// A failed query and an absent row both come back as nullopt, so the caller treats them alike.
std::optional<NodeRecord> row_at_path(IndexDb& db, std::string_view path) {
  auto found = db_index::node_by_path(db, path);
  return found ? std::move(*found) : std::nullopt;
}

std::optional<NodeRecord> row_of_ulid(IndexDb& db, std::string_view ulid) {
  auto found = db_index::node_by_ulid(db, ulid);
  if (!found) return std::nullopt;
  return std::move(*found);
}

// "a/b" gives "b" and "a" gives "a"; a path ending in a slash is returned whole rather than as an
// empty name.
std::string last_component(std::string_view path) {
  const auto slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(last.empty() ? path : last);
}

// Every row as the alignment starts: an index in step with the layout is checked without a
// query per node.
class RowSnapshot {
 public:
  // Returns nullopt when the rows cannot be read; the aligner then queries per entry from the
  // start.
  static std::optional<RowSnapshot> load(IndexDb& db) {
    auto rows = db_index::all_nodes(db);
    if (!rows) return std::nullopt;
    RowSnapshot snapshot;
    snapshot.rows_ = std::move(*rows);
    for (std::size_t i = 0; i < snapshot.rows_.size(); ++i) {
      // The maps hold positions in rows_, which stay valid because rows_ is not changed after
      // loading. emplace keeps the first row should a key occur twice.
      snapshot.by_path_.emplace(snapshot.rows_[i].disk_path, i);
      snapshot.by_ulid_.emplace(snapshot.rows_[i].ulid, i);
    }
    return snapshot;
  }

  std::optional<NodeRecord> at_path(const std::string& path) const { return find(by_path_, path); }
  std::optional<NodeRecord> of_ulid(const std::string& ulid) const { return find(by_ulid_, ulid); }

 private:
  std::optional<NodeRecord> find(const std::unordered_map<std::string, std::size_t>& index,
                                 const std::string& key) const {
    const auto it = index.find(key);
    if (it == index.end()) return std::nullopt;
    return rows_[it->second];
  }

  std::vector<NodeRecord> rows_;
  std::unordered_map<std::string, std::size_t> by_path_;
  std::unordered_map<std::string, std::size_t> by_ulid_;
};

class Aligner {
 public:
  // The database, root, path map and context are kept as references and must outlive the aligner.
  Aligner(IndexDb& db, const fs::path& root, const LayoutPathMap& path_map,
          const AlignContext& context)
      : db_(db), root_(root), path_map_(path_map), context_(context), snapshot_(RowSnapshot::load(db)) {}

  std::size_t changed() const { return changed_; }

  // Four cases matter. With neither row, the entry is added; with just a row of its ulid
  // elsewhere, that row is moved here; with just a foreign ulid at its path, that row is re-keyed;
  // with both, nothing is changed. For example, a layout entry b.md with ulid U2 and a row (a.md,
  // U2) but none at b.md leads to repath.
  void align(const LayoutEntry& entry) {
    const fs::path abs = node_path(root_, entry.path);
    const std::optional<NodeRecord> at_path = snapshot_ ? snapshot_->at_path(entry.path) : row_at_path(db_, entry.path);
    std::optional<NodeRecord> of_ulid = snapshot_ ? snapshot_->of_ulid(entry.ulid) : row_of_ulid(db_, entry.ulid);
    // The row found by ulid may be the one already at this path. Dropping it leaves of_ulid set
    // just when the ulid names a different path, which the branches below rely on.
    if (of_ulid && of_ulid->disk_path == entry.path) of_ulid.reset();
    const bool in_step = at_path && at_path->ulid == entry.ulid;
    // Whatever else is done may write, after which only the index itself is current.
    if (!in_step) snapshot_.reset();

    if (!at_path && !of_ulid) {
      if (entry.kind == "folder") {
        seed_folder(entry, abs);
      } else {
        index_missing(entry, abs);
      }
    } else if (!at_path) {
      repath(entry, abs, *of_ulid);
    } else if (at_path->ulid == entry.ulid) {
      // In step.
    } else if (of_ulid) {
      // Moving the one row or re-keying the other would collide with a row that exists, so no side
      // is chosen.
      util_io::log_warn(kRebuildLogTarget,
                        "align_index_with_layout: {} is {} in the index and {} in the layout, but "
                        "{} already names {} — leaving both alone",
                        entry.path, at_path->ulid, entry.ulid, entry.ulid, of_ulid->disk_path);
    } else {
      rekey(entry, abs, *at_path);
    }
  }

 private:
  void seed_folder(const LayoutEntry& entry, const fs::path& abs) {
    std::error_code ec;
    // A folder that is in the layout but not on disk gets no row and is not counted.
    if (!fs::is_directory(abs, ec)) return;
    NodeRecord record;
    record.ulid = entry.ulid;
    record.kind = "folder";
    record.disk_path = entry.path;
    auto meta = project_model::load_folder_meta(abs);
    // The folder's own metadata supplies the title if it loads and is not empty; otherwise the
    // last part of the path does, so "Part/One" is titled "One".
    record.title = meta && *meta && !(*meta)->title.empty() ? (*meta)->title
                                                             : last_component(entry.path);
    record.scope = scope_of(entry.path);
    record.section_type = entry.section_type;
    if (auto done = upsert_row(db_, record); !done) {
      util_io::log_warn(kRebuildLogTarget, "align_index_with_layout: could not seed folder {} ({})",
                        entry.path, done.error().message());
      return;
    }
    log_changed("align_index_with_layout: seeded a folder row the index was missing", entry,
                util_io::LogLevel::debug);
    ++changed_;
  }

  void index_missing(const LayoutEntry& entry, const fs::path& abs) {
    std::error_code ec;
    if (!fs::is_regular_file(abs, ec)) return;
    const ScannedFile* scanned = find_scanned(abs);
    // A file that was already scanned answers from memory; any other is read from disk for its id.
    const ClaimedId claimed = scanned ? claimed_id_of(*scanned) : read_claimed_id(abs, entry.kind);
    if (claimed.kind == ClaimedId::Kind::id) {
      // The id that counts here is the one in the file, which may differ from the layout's. If it
      // belongs to a row at another path, indexing this file would take that row over.
      if (auto owner = row_of_ulid(db_, claimed.id); owner && owner->disk_path != entry.path) {
        util_io::log_warn(kRebuildLogTarget,
                          "align_index_with_layout: {} claims {}, which already names {}, — not "
                          "indexing it over another file's row",
                          entry.path, claimed.id, owner->disk_path);
        return;
      }
    }
    if (auto done = index(abs); !done) {
      util_io::log_warn(kRebuildLogTarget, "align_index_with_layout: could not index {} ({})",
                        entry.path, done.error().message());
      return;
    }
    log_changed("align_index_with_layout: indexed a file the index had no row for", entry,
                util_io::LogLevel::debug);
    ++changed_;
  }

  // The record is a copy of the existing row, so whatever is not overwritten below, such as its
  // title, is carried along to the new path.
  void repath(const LayoutEntry& entry, const fs::path& abs, NodeRecord record) {
    std::error_code ec;
    if (!fs::exists(abs, ec)) return;
    record.disk_path = entry.path;
    record.scope = scope_of(entry.path);
    if (auto done = upsert_row(db_, record); !done) {
      util_io::log_warn(kRebuildLogTarget, "align_index_with_layout: could not re-path {} ({})",
                        entry.path, done.error().message());
      return;
    }
    log_changed("align_index_with_layout: row re-pathed onto the file it names", entry);
    ++changed_;
    // The content may have changed along with the path, so a file is read again; a folder has none
    // to read. If that fails, the move stands and remains counted.
    if (entry.kind != "folder" && fs::is_regular_file(abs, ec)) {
      if (auto done = index(abs); !done) {
        util_io::log_warn(kRebuildLogTarget, "align_index_with_layout: re-read of {} failed ({})",
                          entry.path, done.error().message());
      }
    }
  }

  // Gives the row at this path the layout's ulid, provided the file does not contradict it. A file
  // that claims no id goes along with the layout; one that claims a different id, or cannot be
  // read, keeps its row as it is.
  void rekey(const LayoutEntry& entry, const fs::path& abs, const NodeRecord& at_path) {
    const ClaimedId claimed = read_claimed_id(abs, entry.kind);
    if (claimed.kind == ClaimedId::Kind::unreadable) {
      util_io::log_warn(kRebuildLogTarget,
                        "align_index_with_layout: {} could not be read — not re-keying on a guess "
                        "about what it claims",
                        entry.path);
      return;
    }
    if (claimed.kind == ClaimedId::Kind::id && claimed.id != entry.ulid) {
      util_io::log_warn(kRebuildLogTarget,
                        "align_index_with_layout: {} claims {} itself while the layout says {} — "
                        "leaving the index alone until the layout adopts it",
                        entry.path, claimed.id, entry.ulid);
      return;
    }
    // rekey_node collects the searchable text from the database before it changes the key, so
    // bodies still waiting in memory have to be written first or it would miss them.
    if (context_.bodies) context_.bodies->flush(db_);
    if (rekey_node(db_, entry.path, at_path.ulid, entry.ulid)) ++changed_;
  }

  const ScannedFile* find_scanned(const fs::path& abs) const {
    if (!context_.scanned) return nullptr;
    // The scanned files are keyed by normalized path relative to the root, so the absolute path is
    // converted before the lookup.
    const auto it = context_.scanned->find(binder_model::normalize_rel_path(root_, abs));
    return it == context_.scanned->end() ? nullptr : it->second;
  }

  std::expected<void, RebuildError> index(const fs::path& abs) {
    if (const ScannedFile* scanned = find_scanned(abs)) {
      auto done = write_scanned_file(db_, *scanned, path_map_, context_.bodies);
      // Noted after a successful write only; a file whose write failed stays out of the set.
      if (done && context_.indexed) context_.indexed->insert(scanned->disk_path);
      return done;
    }
    return index_file(db_, root_, abs, path_map_);
  }

  IndexDb& db_;
  const fs::path& root_;
  const LayoutPathMap& path_map_;
  const AlignContext& context_;
  std::optional<RowSnapshot> snapshot_;  // until the first entry that may write
  std::size_t changed_ = 0;
};

}  // namespace

std::size_t align_entries(IndexDb& db, const fs::path& root, std::span<const LayoutEntry> entries,
                          const LayoutPathMap& path_map, const AlignContext& context) {
  // One aligner serves the whole run, since the snapshot and the count carry over from entry to
  // entry.
  Aligner aligner(db, root, path_map, context);
  for (const auto& entry : entries) aligner.align(entry);
  return aligner.changed();
}

}  // namespace velmora::project_manager::detail

namespace velmora::project_manager {

std::size_t align_index_with_layout(db_index::IndexDb& db, const std::filesystem::path& root) {
  const auto entries = layout_entries(root);
  const auto path_map = layout_path_map(entries);
  const std::size_t changed = detail::align_entries(db, root, entries, path_map, {});
  // Runs after the alignment because the rows must exist under the layout's ulids before parents
  // can refer to them. Its changes are not part of the returned count.
  fill_parents_from_layout(db, entries);
  return changed;
}

}  // namespace velmora::project_manager
