// The conflict list of cloud synchronisation as the watcher reactions reach it: a conflict copy
// that cannot be merged is listed there once, as a conflict of kind "copy", so that the writer
// decides. The list itself belongs to cloud synchronisation (its state, status and events);
// SyncConflictService is what that subsystem implements. InMemorySyncConflicts is the stand-in
// until it exists, and the recording double of the tests.
// Implementations are shared by threads and must be thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "velmora/command-api/services.hpp"
#include "velmora/util-io/json_value.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kCopyConflictKind = "copy";
inline constexpr std::string_view kConflictsUpdatedEvent = "cloud_sync_conflicts_updated";

// {"path": copied document, "localVersion": copied document, "remoteVersion": the copy,
// "kind": "copy"}; both paths project-relative.
util_io::json::Value copy_conflict_entry(std::string_view document_rel_path, std::string_view copy_rel_path);

class SyncConflictService {
 public:
  virtual ~SyncConflictService() = default;
  // Runs `change` on the project's conflict list (a JSON array, created empty when the project
  // has none), keyed by the root's text, under the synchronisation state's lock. `change` must
  // not call back into the service.
  virtual void update_conflicts(const std::string& root_text,
                                const std::function<void(util_io::json::Value& conflicts)>& change) = 0;
  // Sets and emits the project's synchronisation status (needs attention when not zero).
  virtual void report_sync_outcome(const std::string& root_text, std::size_t pending_conflicts) = 0;
  // Emits cloud_sync_conflicts_updated with the list.
  virtual void emit_conflicts_updated(const util_io::json::Value& conflicts) = 0;
};

// Lists kept in memory; the list is emitted through `events` (when given) and the last reported
// count is kept per project.
class InMemorySyncConflicts final : public SyncConflictService {
 public:
  explicit InMemorySyncConflicts(std::shared_ptr<EventEmitter> events = nullptr);

  void update_conflicts(const std::string& root_text,
                        const std::function<void(util_io::json::Value& conflicts)>& change) override;
  void report_sync_outcome(const std::string& root_text, std::size_t pending_conflicts) override;
  void emit_conflicts_updated(const util_io::json::Value& conflicts) override;

  util_io::json::Value conflicts(const std::string& root_text) const;
  std::size_t reported_pending(const std::string& root_text) const;

 private:
  std::shared_ptr<EventEmitter> events_;
  mutable std::mutex mutex_;
  std::map<std::string, util_io::json::Value> lists_;
  std::map<std::string, std::size_t> pending_;
};

}  // namespace velmora::command_api
