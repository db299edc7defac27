// Per-document write locks: every write of one document file (a save with its automatic merge,
// the watcher's merge of a conflict copy, a binder operation moving or removing the file, a
// snapshot restore) holds the lock of that file from its hash check to its last derived step,
// so two writers of one document are strictly one after the other and the second sees the
// first one's hash.
//
// Keys are the resolved paths of the files (document_lock_key): a link and its target, or a
// relative and an absolute spelling, share one lock. The registry is one per process and holds
// only the keys held right now.
//
// Lock order: nobody waits for a document lock while holding the binder state's lock, so a
// holder of document locks may still take the binder state. A writer that needs the binder to
// find its files takes their locks with try_lock or try_lock_all while the binder is held; when
// that fails it releases the binder, waits with wait_until_free, and looks again (the files may
// have moved meanwhile). Several documents are taken together, all at once, never one by one.
//
// Thread-safe.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace velmora::command_api {

class DocumentLockRegistry;

// Held document locks; released when destroyed. Movable, not copyable.
class DocumentLockHold {
 public:
  DocumentLockHold() = default;
  DocumentLockHold(DocumentLockHold&& other) noexcept;
  DocumentLockHold& operator=(DocumentLockHold&& other) noexcept;
  DocumentLockHold(const DocumentLockHold&) = delete;
  DocumentLockHold& operator=(const DocumentLockHold&) = delete;
  ~DocumentLockHold();

  // Releases early; a second call does nothing.
  void release();
  const std::vector<std::filesystem::path>& keys() const { return keys_; }

 private:
  friend class DocumentLockRegistry;
  DocumentLockHold(DocumentLockRegistry* registry, std::vector<std::filesystem::path> keys)
      : registry_(registry), keys_(std::move(keys)) {}
  DocumentLockRegistry* registry_ = nullptr;
  std::vector<std::filesystem::path> keys_;
};

class DocumentLockRegistry {
 public:
  // Waits until `key` is free and takes it.
  DocumentLockHold lock(const std::filesystem::path& key);
  // Takes `key` when it is free now.
  std::optional<DocumentLockHold> try_lock(const std::filesystem::path& key);
  // Waits until every key is free and takes them together (duplicates count once).
  DocumentLockHold lock_all(std::vector<std::filesystem::path> keys);
  // Takes every key together when all are free now.
  std::optional<DocumentLockHold> try_lock_all(std::vector<std::filesystem::path> keys);
  // Waits until `key` (every key) is free without taking it.
  void wait_until_free(const std::filesystem::path& key);
  void wait_until_free(const std::vector<std::filesystem::path>& keys);

 private:
  friend class DocumentLockHold;
  void release(const std::vector<std::filesystem::path>& keys);
  bool all_free(const std::vector<std::filesystem::path>& keys) const;

  std::mutex mutex_;
  std::condition_variable freed_;
  std::set<std::filesystem::path> held_;
};

// The process's registry.
DocumentLockRegistry& document_locks();

// The key of a document file: its folder resolved through every link, its name, and when that
// name is itself a link, the file the link leads to. A path that does not resolve (a missing
// folder) is used in its lexical normal form.
std::filesystem::path document_lock_key(const std::filesystem::path& disk_path);

}  // namespace velmora::command_api
