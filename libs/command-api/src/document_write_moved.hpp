// Where a saved document went when its file is gone: another program renamed or moved it and
// the watcher has not told of it yet. Looked for only on that rare road of a save, by walking
// the project's folders for the Markdown file whose front matter carries the document's id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::command_api::document_write_detail {

// The project-relative path of the one Markdown file (outside the paths the watcher leaves
// alone, links not followed, conflict copies left out) whose front-matter id is `ulid`; of
// several, the one whose content hash is `expected_hash` when exactly one is. None otherwise.
std::optional<std::string> find_moved_document(const std::filesystem::path& root, std::string_view ulid,
                                               std::string_view expected_hash);

}  // namespace velmora::command_api::document_write_detail
