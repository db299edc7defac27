// merge_document_versions: the file-level merge of two versions of one document (a document and
// its conflict copy, or a version brought from the remote), with the base found by
// find_merge_base and the base copy refreshed in the project's per-machine cache. Thread-safe:
// the merge holds the target's document lock (document_locks.hpp), so it never runs beside a
// save of that document.
#pragma once

#include <filesystem>
#include <optional>

#include "velmora/command-api/services.hpp"
#include "velmora/document-merge/merge_version_files.hpp"

namespace velmora::command_api {

using document_merge::VersionMergeResult;

// Without a cache folder no base copy is read or refreshed (snapshots may still give a base).
VersionMergeResult merge_document_versions(SnapshotService* snapshots, const std::filesystem::path& root,
                                           const std::optional<std::filesystem::path>& cache_dir,
                                           const std::filesystem::path& target, const std::filesystem::path& first,
                                           const std::filesystem::path& second);

}  // namespace velmora::command_api
