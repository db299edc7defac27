// Deciding what to do with two versions of one document (a save over a file changed on disk,
// a conflict copy left by a synchronisation tool, a remote version): nothing, take the newer,
// merge the bodies line by line against a common base, or report a conflict. Works on values
// in memory and writes nothing. Pure function; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velmora/document-io/document.hpp"
#include "velmora/document-revision/revision.hpp"

namespace velmora::document_merge {

struct DocumentMergeOutcome {
  enum class Kind { AlreadyEqual = 0, TakeVersion = 1, Merged = 2, Conflict = 3 };

  struct AlreadyEqual {
    bool operator==(const AlreadyEqual&) const = default;
  };
  // The winning version as it was read (meta, body, content hash).
  struct TakeVersion {
    document_io::Document document;
    bool operator==(const TakeVersion&) const = default;
  };
  struct Merged {
    util_io::RevisionVector rev;         // both histories combined, stamped by this installation
    document_io::DocumentMeta meta;  // ours', equal to theirs' apart from the vector
    std::string body;
    bool operator==(const Merged&) const = default;
  };
  // `text`: absent when nothing could be merged; else the merged body, with conflict markers
  // when the bodies conflicted, without any when only the front matters differ.
  struct Conflict {
    std::optional<std::string> text;
    bool operator==(const Conflict&) const = default;
  };

  std::variant<AlreadyEqual, TakeVersion, Merged, Conflict> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  bool operator==(const DocumentMergeOutcome&) const = default;
};

// `ours` is the first version, `theirs` the second; conflict markers follow that order.
// `installation_id` stamps a merged result (normally installer_id()).
DocumentMergeOutcome three_way_merge_document(const std::optional<document_io::Document>& base,
                                              const document_io::Document& ours,
                                              const document_io::Document& theirs,
                                              std::string_view installation_id);

}  // namespace velmora::document_merge
