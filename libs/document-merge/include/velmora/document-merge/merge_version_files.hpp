// Merging two versions of one document that lie in two files (a document and the conflict copy
// a synchronisation tool left beside it, or the version a synchronisation brought in): both are
// read, their common base looked up, the three-way merge decides, the result is written to the
// target and the base copy refreshed. Where the base comes from and where the refreshed copy
// goes are the caller's (the per-machine cache), passed in as hooks.
// Stateless; the caller serialises merges of one target (the write checks the target's hash).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/revision.hpp"

namespace velmora::document_merge {

struct VersionMergeResult {
  enum class Kind { Written, NotMerged };
  Kind kind = Kind::NotMerged;
  std::string hash;                          // Written: the target's new content hash
  std::optional<std::string> conflict_text;  // NotMerged: the merge's conflict text, if any

  static VersionMergeResult written(std::string hash) { return {Kind::Written, std::move(hash), std::nullopt}; }
  static VersionMergeResult not_merged(std::optional<std::string> text = std::nullopt) {
    return {Kind::NotMerged, {}, std::move(text)};
  }
  bool operator==(const VersionMergeResult&) const = default;
};

struct VersionMergeHooks {
  // The common base of the document `ulid` whose two versions carry the vectors `a` and `b`.
  std::function<std::optional<document_io::Document>(const std::string& ulid, const util_io::RevisionVector& a,
                                                     const util_io::RevisionVector& b)>
      find_base;
  // Stores the target's text as it now stands as the document's base copy; failures ignored.
  std::function<void(const std::string& ulid, const std::string& text)> store_base;
};

// `first` is ours, `second` theirs; `target` may be `first` itself. Every failure (a target not
// ending in ".md", unreadable files, different ids, a write failure or a target changed since
// it was read) is NotMerged, and nothing is written.
VersionMergeResult merge_version_files(const std::filesystem::path& target, const std::filesystem::path& first,
                                       const std::filesystem::path& second, const VersionMergeHooks& hooks,
                                       std::string_view installation_id);

}  // namespace velmora::document_merge
