// Putting a snapshot's text back into its document. The current text is kept first as a
// pre_rollback snapshot; a snapshot holding a whole document (it starts with "---" and a line
// break) replaces front matter and body, an older body-only snapshot replaces the body and keeps
// the current front matter. Thread-safe as far as the files are: the caller serialises it
// against saves of the same document.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/snapshot-service/snapshot_entry.hpp"

namespace velmora::snapshot_service {

struct RestoreOutcome {
  std::string new_hash;
  bool body_only = false;
};

// Restores snapshot `id` of document `node_ulid` into `document_path`. A snapshot of another
// document is refused (Io): its front matter, id included, would make two files one document.
std::expected<RestoreOutcome, SnapshotError> restore_snapshot_document(const std::filesystem::path& root,
                                                                       std::string_view id,
                                                                       std::string_view node_ulid,
                                                                       const std::filesystem::path& document_path);

// Whether a snapshot text holds front matter: it starts with "---\n" or "---\r\n".
bool is_whole_document(std::string_view text);

}  // namespace velmora::snapshot_service
