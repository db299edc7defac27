// The snapshot operations of the open project: what the snapshot commands, the mascot's actions
// and the agent tools call with the managed states. Each resolves the project root (and the
// document's file from its node ULID), calls the snapshot store, keeps the index's `snapshot`
// rows in step, emits the interface's notices and answers failures as CommandError (every store
// error is kind io with its text). Also the store-backed SnapshotService of the save road.
// Thread-safe: each state lock is held only to copy what is needed; the store takes its
// manifest lock itself.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/command-api/command_error.hpp"
#include "velmora/command-api/services.hpp"
#include "velmora/command-api/project_states.hpp"
#include "velmora/snapshot-service/snapshot_entry.hpp"
#include "velmora/snapshot-service/text_diff.hpp"

namespace velmora::command_api {

inline constexpr std::string_view kMascotTriggerEvent = "mascot-trigger";
inline constexpr std::string_view kSnapshotRestoredEvent = "snapshot_restored";

// Starts a task on the blocking pool; nothing waits for it.
using BlockingSpawner = std::function<void(std::function<void()>)>;

// The SnapshotService of the save road over the project's snapshot store: automatic snapshots
// run through `spawn`. The backups-folder choice is backup-service's.
std::shared_ptr<SnapshotService> store_snapshot_service(BlockingSpawner spawn);

// The automatic snapshot of a just-written document: re-reads the file, takes an automatic
// snapshot of it and prunes the document's snapshots. Failures are logged as warnings only.
void auto_snapshot(const std::filesystem::path& document_path, const std::filesystem::path& root,
                   const std::string& node_ulid);

// Kind io with the store error's text.
CommandError store_error_to_command_error(const snapshot_service::SnapshotError& error);

// The document's file: "No project open", or not_found "Node not found: {}".
std::expected<std::filesystem::path, CommandError> node_document_path(BinderState& binder, std::string_view node_ulid);

// A manual snapshot of the document's current file, indexed, announced by "mascot-trigger".
std::expected<snapshot_service::SnapshotEntry, CommandError> create_snapshot(
    EventEmitter* events, std::string_view node_ulid, const std::optional<std::string>& label, BinderState& binder,
    SearchState& search);

// Upserts the entry's index row; silent when the index is closed, poisoned or refuses.
void index_snapshot(SearchState& search, const snapshot_service::SnapshotEntry& entry);

std::expected<std::vector<snapshot_service::SnapshotEntry>, CommandError> list_snapshots(std::string_view node_ulid,
                                                                                         BinderState& binder);

// From A's text to B's.
std::expected<snapshot_service::TextDiff, CommandError> diff_snapshots(std::string_view id_a, std::string_view id_b,
                                                                       BinderState& binder);

// From the snapshot's text to the document's current text; the snapshot is read first.
std::expected<snapshot_service::TextDiff, CommandError> compare_snapshot_to_current(std::string_view id,
                                                                                    std::string_view node_ulid,
                                                                                    BinderState& binder);

// Puts the snapshot back into its document (a pre_rollback snapshot of the current text first),
// records the own write, indexes the document's pre_rollback snapshots and emits
// "snapshot_restored" with the new hash, which it answers.
std::expected<std::string, CommandError> restore_snapshot(std::string_view id, std::string_view node_ulid,
                                                          BinderState& binder,
                                                          HashRegistryState& registry, SearchState& search,
                                                          EventEmitter* events);

// Removes the snapshot (file, entry), then its index row.
std::expected<void, CommandError> delete_snapshot(std::string_view id, BinderState& binder, SearchState& search);

}  // namespace velmora::command_api
