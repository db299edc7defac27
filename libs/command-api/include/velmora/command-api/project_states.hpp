// The per-project managed states of the core commands: what every command body, the project
// opener and the watcher reactions share about the open project. The application shell creates
// each once, empty, at start-up and registers it before any command runs; `open_project_folder`
// refills them on every open.
//
// Thread-safety: every changing part sits behind its own util_io::Guarded lock. Take one lock at
// a time; where two are held at once, BinderState is locked before SearchState. Command bodies
// lock through lock_state and lock_index (state_access.hpp), which answer a poisoned lock as an
// error; the opener and the watcher reactions use the *_ignoring_poison forms and go on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velmora/binder-model/binder_tree.hpp"
#include "velmora/command-api/index_write_queue.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/fs-watcher/own_write_registry.hpp"
#include "velmora/fs-watcher/project_watcher.hpp"
#include "velmora/spelling/sources.hpp"
#include "velmora/util-io/guarded.hpp"

namespace velmora::command_api {

using util_io::Guarded;

// The open project's binder: the tree (whose `root` is the project folder) and the project's
// name as its settings gave it at the open. Being a BinderTree, it goes to every binder-model
// function as is.
struct OpenBinder : binder_model::BinderTree {
  std::string name;
  // The search state's generation of this project's index (SearchState::next_generation): index
  // writes queued by a save of this binder reach that index and no other.
  std::uint64_t index_generation = 0;
};

// The one owner of the open project's root: snapshots, comments, the user dictionary and backups
// take it from here (open_binder_root). The open replaces the project and the records derived
// from it (SnapshotRecord's throttle, SpellcheckRecord's words, BackupConfig) while it holds
// this lock, so whoever locks it first and then one of those sees a single project's.
struct BinderState {
  // Empty while no project is open; replaced whole by every open.
  Guarded<std::optional<OpenBinder>> project;
};

// The open project's index connection: empty while no project is open or when the index could
// not be opened (search and the index steps then do nothing). It is reached only through
// lock_index, which first applies the index writes that answered saves have queued.
//
// Each open installs its index under a new generation, and queued writes carry the generation
// of the binder they were made from: a write of another generation never reaches this index
// (an older one is dropped, a newer one waits for its index). An open also clears a poisoned
// lock: the index is reached through a fresh lock, and the poisoned one is kept (emptied) for
// any holder still waiting on it, who then moves to the fresh one (install_index holds the old
// lock while it takes the fresh one; nothing takes them the other way round).
class SearchState {
 public:
  using Index = std::optional<db_index::IndexDb>;
  using Lock = Guarded<Index>::Lock;

  SearchState();
  SearchState(const SearchState&) = delete;
  SearchState& operator=(const SearchState&) = delete;

  // The lock with every queued write applied, or the poisoned error (the queued writes dropped).
  std::expected<Lock, util_io::LockPoisoned> lock_index();
  // The lock whatever its poisoning; queued writes are applied unless poisoned.
  Lock lock_index_ignoring_poison();
  // The generation an open about to install its index gives its binder.
  std::uint64_t next_generation() { return ++next_generation_; }
  // The opener: applies what is queued for the index being replaced, then installs `index` as
  // `generation` behind a lock that is not poisoned, and applies what is queued for it.
  void install_index(Index index, std::uint64_t generation);
  // Queues an index update for the writer thread (IndexWriteQueue::enqueue).
  void queue_index_write(std::string key, IndexWriteQueue::Write write, std::uint64_t generation = 0);

  bool is_poisoned() const { return current_.load()->is_poisoned(); }
  void poison_for_test() { current_.load()->poison_for_test(); }

 private:
  static std::vector<std::unique_ptr<Guarded<Index>>> first_slot();

  // Every lock the index was ever behind: the last is the current one; the earlier ones were
  // poisoned and are kept because a Lock refers to its Guarded.
  std::mutex slots_mutex_;
  std::vector<std::unique_ptr<Guarded<Index>>> slots_;
  std::atomic<Guarded<Index>*> current_;
  std::atomic<std::uint64_t> generation_{0};  // of the installed index
  std::atomic<std::uint64_t> next_generation_{0};
  IndexWriteQueue queued_;  // last: stopped, with its writes applied, first
};

struct SnapshotRecord {
  // Document ULID → monotonic instant of the last automatic snapshot the save road started.
  std::map<std::string, std::chrono::steady_clock::time_point> last_auto_snapshot;
};

struct SnapshotState {
  Guarded<SnapshotRecord> record;
};

// One dictionary of the spelling catalogue (writing aids).
using CatalogEntry = spelling::CatalogEntry;

struct SpellcheckRecord {
  std::optional<std::filesystem::path> builtin_dir;
  std::optional<std::filesystem::path> installed_dir;
  std::optional<std::filesystem::path> catalog_path;
  std::vector<CatalogEntry> catalog;
  std::set<std::string> user_words;                     // the open project's user dictionary
  std::map<std::string, std::shared_ptr<void>> loaded;  // loaded dictionaries by code
};

struct SpellcheckState {
  std::shared_ptr<Guarded<SpellcheckRecord>> record = std::make_shared<Guarded<SpellcheckRecord>>();
};

// The folder watcher's own-write registry; shared by every watcher, the reactions and writers.
using HashRegistryState = fs_watcher::HashRegistryState;

struct RetentionPolicy {
  std::uint32_t days = 7, weeks = 4, months = 3;
  bool operator==(const RetentionPolicy&) const = default;
};

// The open project's backups (the project folder itself is the binder's).
struct BackupConfig {
  std::filesystem::path backups_dir;
  RetentionPolicy retention;
};

struct BackupState {
  Guarded<std::optional<BackupConfig>> config;
};

struct WatcherState {
  // The running watcher of the open project; dropping it stops it and closes its channel, which
  // ends the reactions of that project.
  Guarded<std::optional<fs_watcher::ProjectWatcher>> watcher;
};

}  // namespace velmora::command_api
