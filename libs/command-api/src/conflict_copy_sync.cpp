/*
 * Holds, in memory and per project root text, the list of sync conflicts and the pending count
 * last reported. One mutex guards both maps, and readers get copies made under it. Changing a list
 * does not announce it: the caller passes the list to emit_conflicts_updated as a separate step.
 */
#include "velmora/command-api/conflict_copy_sync.hpp"

#include <utility>

namespace velmora::command_api {

namespace sj = util_io::json;

// The document's path fills both "path" and "localVersion"; the conflict copy takes the place of
// the remote version.
sj::Value copy_conflict_entry(std::string_view document_rel_path, std::string_view copy_rel_path) {
  return sj::Value::object({{"path", {}, sj::Value::string(std::string(document_rel_path))},
                            {"localVersion", {}, sj::Value::string(std::string(document_rel_path))},
                            {"remoteVersion", {}, sj::Value::string(std::string(copy_rel_path))},
                            {"kind", {}, sj::Value::string(std::string(kCopyConflictKind))}});
}

InMemorySyncConflicts::InMemorySyncConflicts(std::shared_ptr<EventEmitter> events)
    : events_(std::move(events)) {}

void InMemorySyncConflicts::update_conflicts(const std::string& root_text,
                                             const std::function<void(sj::Value& conflicts)>& change) {
  std::lock_guard lock(mutex_);
  // The first change for a root starts from an empty array, and later ones get the stored list.
  // The change runs with the mutex held, so two changes to one list cannot mix.
  auto [it, inserted] = lists_.try_emplace(root_text, sj::Value::array({}));
  (void)inserted;
  change(it->second);
}

void InMemorySyncConflicts::report_sync_outcome(const std::string& root_text,
                                                std::size_t pending_conflicts) {
  std::lock_guard lock(mutex_);
  pending_[root_text] = pending_conflicts;
}

void InMemorySyncConflicts::emit_conflicts_updated(const sj::Value& conflicts) {
  if (events_) events_->emit_app_event(kConflictsUpdatedEvent, conflicts);
}

sj::Value InMemorySyncConflicts::conflicts(const std::string& root_text) const {
  std::lock_guard lock(mutex_);
  auto it = lists_.find(root_text);
  return it == lists_.end() ? sj::Value::array({}) : it->second;
}

// This is the number last given to report_sync_outcome, or 0 before any report. It is not counted
// from the list.
std::size_t InMemorySyncConflicts::reported_pending(const std::string& root_text) const {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(root_text);
  return it == pending_.end() ? 0 : it->second;
}

}  // namespace velmora::command_api
