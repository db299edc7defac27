// The file write of the save road: write_document and write_document_with_vector of the
// document store, with the replacement made by util_io::write_atomic_over, so that an outside
// edit landing between the hash check and the replacement is never replaced: it answers the
// conflict it is. A version that could not be put back is given a conflict-copy name beside the
// document ("<stem> (conflicted copy).md", numbered when taken), where the watcher merges it
// back or shows it. Callers hold the document's lock (document_locks.hpp). Internal to
// command-api.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "velmora/document-io/document.hpp"

namespace velmora::command_api::document_file {

// As document_io::write_document.
std::expected<std::string, document_io::DocumentError> write(const std::filesystem::path& path,
                                                             const document_io::DocumentMeta& meta,
                                                             std::string_view body,
                                                             std::string_view expected_hash);

// As document_io::write_document_with_vector.
std::expected<std::string, document_io::DocumentError> write_with_vector(
    const std::filesystem::path& path, const document_io::DocumentMeta& meta, std::string_view body,
    const document_io::RevisionVector& rev, std::string_view expected_hash);

}  // namespace velmora::command_api::document_file
