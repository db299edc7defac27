// An open project for the document-road tests: real folder, real index, a per-machine cache
// folder, and recording stand-ins for events, snapshots, synchronisation and the clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_emitter.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/db-index/index_db.hpp"
#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api::testing {

namespace fs = std::filesystem;

// Time stands still until a test calls `advance`, so waiting periods can be tested without
// sleeping.
class FakeClock final : public MonotonicClock {
 public:
  std::chrono::steady_clock::time_point now() const override { return now_; }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  // Starts well above zero, so a time point some hours earlier is still positive.
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
};

// Records the snapshots asked for and answers reads from what the test filled in. The two sides
// are not connected: taking a snapshot adds nothing to `manifest` or `texts`, so a test that reads
// one back has to put it there itself.
class FakeSnapshots final : public SnapshotService {
 public:
  struct Taken {
    std::string ulid, text, kind;
    std::optional<std::string> label;
  };
  std::vector<Taken> taken;
  std::vector<std::string> auto_started;  // node ULIDs
  std::vector<SnapshotEntry> manifest;
  std::map<std::string, std::string> texts;

  std::expected<SnapshotEntry, SnapshotError> take_snapshot(const fs::path&, const std::string& ulid,
                                                            const std::string& text, SnapshotKind kind,
                                                            const std::optional<std::string>& label) override {
    taken.push_back({ulid, text, std::string(snapshot_kind_name(kind)), label});
    // The ids count from one, as the entry has already been added: the first snapshot is "S1", the
    // second "S2".
    return SnapshotEntry{"S" + std::to_string(taken.size()), ulid, std::string(snapshot_kind_name(kind)), label, ""};
  }
  void start_auto_snapshot(const fs::path&, const fs::path&, const std::string& ulid) override {
    auto_started.push_back(ulid);
  }
  std::expected<std::vector<SnapshotEntry>, SnapshotError> load_snapshot_manifest(const fs::path&) override {
    return manifest;
  }
  std::expected<std::string, SnapshotError> read_snapshot(const fs::path&, const std::string& id) override {
    auto it = texts.find(id);
    if (it == texts.end()) return std::unexpected(SnapshotError{SnapshotError::Kind::NotFound, id});
    return it->second;
  }
  fs::path default_backup_dir(const fs::path&, const std::string&, const fs::path&, const fs::path&) override {
    return {};
  }
  fs::path resolve_backup_dir(const fs::path& candidate, const std::string&) override { return candidate; }
};

// An empty `remote` stands for a project without synchronisation. Uploads are only counted and
// nothing runs in the background.
class FakeCloudSync final : public CloudSyncService {
 public:
  std::string remote;
  std::optional<std::pair<fs::path, std::string>> pending;
  int uploads_started = 0;

  // Gives nothing without a remote, otherwise whether a request was already waiting: false on the
  // first call, true on the second. The newest request replaces the older one.
  std::optional<bool> store_pending_sync(const fs::path& root, const std::string& name) override {
    if (remote.empty()) return std::nullopt;
    const bool was = pending.has_value();
    pending = std::make_pair(root, name);
    return was;
  }
  std::string remote_name() override { return remote; }
  std::optional<std::string> remote_base() override { return std::nullopt; }
  void start_debounced_upload(std::string, std::optional<std::string>) override { ++uploads_started; }
};

// The open index with its lock held for as long as this value lives, so a test reads the index
// as the writer thread and the saves leave it, never while one of them changes it. Use it for
// one expression (`*f.db()`, `f.db()->execute(…)`): holding it across a save would wait forever.
class HeldIndex {
 public:
  explicit HeldIndex(SearchState& search) : lock_(search.lock_index_ignoring_poison()) {
    // EXPECT does not stop the test, and the operators below dereference the optional without a
    // check, so they require an open index.
    EXPECT_TRUE(lock_->has_value()) << "no index is open";
  }
  // The first star goes through the lock to the optional, the second through the optional to the
  // index.
  db_index::IndexDb& operator*() const { return **lock_; }
  db_index::IndexDb* operator->() const { return &**lock_; }

 private:
  SearchState::Lock lock_;
};

// `dir` is declared first because `root` and `cache` are built from it. Members are destroyed in
// reverse order, so it also outlives the states and services that use files below it.
struct OpenProjectFixture {
  util_io::testing::TempDir dir;
  fs::path root = dir / "Novel.velmora";
  fs::path cache = dir / "cache";
  BinderState binder;
  SearchState search;
  SnapshotState snapshot;
  HashRegistryState registry;
  std::shared_ptr<RecordingEmitter> events = std::make_shared<RecordingEmitter>();
  std::shared_ptr<FakeSnapshots> snapshots = std::make_shared<FakeSnapshots>();
  std::shared_ptr<FakeCloudSync> cloud = std::make_shared<FakeCloudSync>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  CoreServices services;

  OpenProjectFixture() {
    (void)document_revision::installer_id();  // its first-use warning is not what tests count
    fs::create_directories(root);
    fs::create_directories(cache);
    OpenBinder open;
    open.root = root;
    open.name = "Novel";
    *binder.project.lock_ignoring_poison() = std::move(open);
    auto db = db_index::open_index(cache / "index.sqlite");
    EXPECT_TRUE(db.has_value());
    // The index is moved into the shared search state, which owns it from here on. The check is
    // needed because the EXPECT above lets a failed open continue.
    if (db) search.lock_index_ignoring_poison()->emplace(std::move(*db));
    services.events = events;
    services.snapshots = snapshots;
    services.cloud_sync = cloud;
    services.clock = clock;
    // The function captures `this`, so the fixture has to stay where it was built: a copy would
    // still refer to the first one's cache. The same folder is returned for whichever project root
    // is asked about.
    services.cache_dir = [this](const fs::path&) { return std::optional<fs::path>(cache); };
  }

  static MetaArgs meta(std::string id, std::string title) {
    MetaArgs m;
    m.id = std::move(id);
    m.title = std::move(title);
    return m;
  }

  // Runs the whole write against the fixture's states. An empty `expected_hash` is what the tests
  // pass when no earlier version was read, as for the first save of a new file.
  std::expected<std::string, CommandError> save(const std::string& path, const MetaArgs& m, const std::string& body,
                                                const std::string& expected_hash) {
    return apply_document_write(services, registry, binder, search, snapshot,
                                WriteDocumentArgs{path, m, body, expected_hash});
  }

  // The returned value is a temporary that dies at the end of the full expression, and that is
  // what releases the lock.
  HeldIndex db() { return HeldIndex(search); }
};

// Goes through the library's serialiser and not a literal, so hashes taken of this text follow the
// real file format.
inline std::string document_text(const std::string& id, const std::string& title, const document_io::RevisionVector& rev,
                                 const std::string& body) {
  document_io::DocumentMeta meta;
  meta.id = id;
  meta.title = title;
  meta.rev = rev;
  return document_io::serialize_document(meta, body);
}

}  // namespace velmora::command_api::testing
