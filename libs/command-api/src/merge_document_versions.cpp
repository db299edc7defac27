/*
 * Merges two versions of a document into a target file while holding that document's lock. The
 * merge itself is done by document_merge, which gets two hooks: one finds the common base text,
 * the other stores a new base in the cache.
 */
#include "velmora/command-api/merge_document_versions.hpp"

#include "velmora/command-api/document_locks.hpp"
#include "velmora/command-api/document_ops.hpp"
#include "velmora/document-revision/installation_identity.hpp"
#include "velmora/project-manager/project_cache.hpp"

namespace velmora::command_api {

namespace fs = std::filesystem;

VersionMergeResult merge_document_versions(SnapshotService* snapshots, const fs::path& root,
                                           const std::optional<fs::path>& cache_dir, const fs::path& target,
                                           const fs::path& first, const fs::path& second) {
  // The hooks capture locals and parameters by reference, so they must not be kept beyond this
  // call.
  document_merge::VersionMergeHooks hooks;
  hooks.find_base = [&](const std::string& ulid, const document_io::RevisionVector& a,
                        const document_io::RevisionVector& b) {
    return find_merge_base(snapshots, root, cache_dir, ulid, a, b);
  };
  hooks.store_base = [&](const std::string& ulid, const std::string& text) {
    // Without a cache directory no base is stored, and a failed write is ignored so that it does
    // not stop the merge.
    if (cache_dir) (void)project_manager::write_sync_base(*cache_dir, ulid, text);
  };
  // The target is a document the save road also writes: one writer at a time.
  const DocumentLockHold hold = document_locks().lock(document_lock_key(target));
  // The lock is held until this returns; it covers the target only, not the two source versions.
  return document_merge::merge_version_files(target, first, second, hooks, document_revision::installer_id());
}

}  // namespace velmora::command_api
