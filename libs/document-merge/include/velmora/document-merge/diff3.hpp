// The line-by-line three-way merge (diff3 over Myers differences): changes made on one side
// are taken, changes both sides made to overlapping or touching base lines become a conflict
// region written in the diff3 marker style. A comment anchor ("<!--c:ID-->" … "<!--/c:ID-->")
// kept whole by each side is never split apart by regions taken from different sides: those
// regions are conflicts. Pure function; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace velmora::document_merge {

struct Diff3Labels {
  std::string_view ours = "ours";
  std::string_view original = "original";
  std::string_view theirs = "theirs";
};

struct Diff3Result {
  std::string text;
  bool conflicted = false;  // at least one marker block was written

  bool operator==(const Diff3Result&) const = default;
};

// Markers are "<<<<<<< ours", "||||||| original", "=======" and ">>>>>>> theirs", each on a line
// of its own. No line break is added before a marker, so a region whose last line lacks its LF
// runs straight into the next marker.
Diff3Result diff3_merge(std::string_view base, std::string_view ours, std::string_view theirs,
                        const Diff3Labels& labels = {});

}  // namespace velmora::document_merge
