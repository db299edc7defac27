/*
 * Checks which documents of a project tree yield a revision vector when collect_document_revisions
 * walks it. Each test writes Markdown files into a temporary folder, builds a node tree by hand,
 * and compares the resulting map from ULID to revisions. Tree and files are set up separately, so
 * a node can point to a missing, broken or outside file.
 */
#include "velmora/cloud-sync/document_revisions.hpp"

#include <gtest/gtest.h>

#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::cloud_sync {
namespace {

using project_model::NodeKind;
using project_model::ProjectNode;
using util_io::testing::TempDir;
using util_io::testing::write_file;

ProjectNode node(std::string ulid, NodeKind kind, std::string path,
                 std::vector<ProjectNode> children = {}) {
  return ProjectNode{std::move(ulid), kind, std::move(path), std::move(children), std::nullopt};
}

// The rev text goes inside braces, so "inst0001: 2, peer0002: 1" becomes a mapping with two
// counters.
std::string doc(std::string_view id, std::string_view rev) {
  return "---\nid: " + std::string(id) + "\nrev: {" + std::string(rev) + "}\n---\n\nText\n";
}

TEST(CollectDocumentRevisions, OnlyWantedReadableDocumentsAtAnyDepth) {
  TempDir root;
  write_file(root / "Part/One.md", doc("D1", "inst0001: 2, peer0002: 1"));
  write_file(root / "Canvas/Deep.md", doc("D2", "peer0002: 7"));
  write_file(root / "Unwanted.md", doc("D3", "inst0001: 1"));
  // The unclosed bracket makes the front matter unparsable, which stands for a document that
  // exists but cannot be read.
  write_file(root / "Broken.md", "---\nid: D4\nrev: [\n---\nText\n");
  write_file(root / "Board.flow.json", "{}");
  const std::vector<ProjectNode> nodes = {
      node("F", NodeKind::folder, "Part", {node("D1", NodeKind::document, "Part/One.md")}),
      node("C", NodeKind::canvas, "Board.flow.json",
           {node("D2", NodeKind::document, "Canvas/Deep.md")}),
      node("D3", NodeKind::document, "Unwanted.md"),
      node("D4", NodeKind::document, "Broken.md"),
      node("D5", NodeKind::document, "Missing.md"),
      node("I", NodeKind::image, "Board.flow.json"),
  };
  // Capturing starts before the call, so the check below proves that the broken D4 and the missing
  // D5 are skipped without a log record.
  util_io::testing::LogCapture logs;
  const auto revs =
      collect_document_revisions(root.path(), nodes, {"F", "C", "I", "D1", "D2", "D4", "D5"});
  EXPECT_TRUE(logs.records().empty());
  EXPECT_EQ(revs, (binder_layout_merge::DocumentRevisions{
                      {"D1", {{"inst0001", 2}, {"peer0002", 1}}}, {"D2", {{"peer0002", 7}}}}));
}

// Two nodes share one ULID; the later node in tree order decides, so the result is 5 and the two
// vectors are not merged.
TEST(CollectDocumentRevisions, RepeatedUlidKeepsTheLastRead) {
  TempDir root;
  write_file(root / "a.md", doc("D", "inst0001: 1"));
  write_file(root / "b.md", doc("D", "inst0001: 5"));
  const auto revs = collect_document_revisions(
      root.path(), {node("D", NodeKind::document, "a.md"), node("D", NodeKind::document, "b.md")},
      {"D"});
  EXPECT_EQ(revs.at("D"), (util_io::RevisionVector{{"inst0001", 5}}));
}

// The other machine's project.json is outside input: a path in it that leads out of the project
// must not have the merge read a file that is not the project's (a device such as /dev/zero
// never ends, a named pipe never answers). Such a node counts as unread.
TEST(CollectDocumentRevisions, PathsLeadingOutsideTheProjectAreNotRead) {
  TempDir tmp;
  // The project is a subfolder of the temporary folder, so the diary is a real, readable file
  // outside it and a missing file cannot explain its absence.
  const std::filesystem::path root = tmp / "Novel";
  write_file(root / "Part/One.md", doc("D1", "inst0001: 2"));
  write_file(tmp / "Private/diary.md", doc("X", "peer0002: 9"));
  const std::vector<ProjectNode> nodes = {
      node("D1", NodeKind::document, "Part/One.md"),
      node("UP", NodeKind::document, "../Private/diary.md"),
      node("DEEP", NodeKind::document, "Part/../../Private/diary.md"),
      node("ABS", NodeKind::document, (tmp / "Private/diary.md").string()),
      node("F", NodeKind::folder, "../Private",
           {node("KID", NodeKind::document, "Part/One.md")}),
  };
  const auto revs = collect_document_revisions(root, nodes, {"D1", "UP", "DEEP", "ABS", "KID"});
  // KID is present although its parent folder's path leads outside: a child is judged by its own
  // path, not by its parent's.
  EXPECT_EQ(revs, (binder_layout_merge::DocumentRevisions{{"D1", {{"inst0001", 2}}},
                                                          {"KID", {{"inst0001", 2}}}}));
}

}  // namespace
}  // namespace velmora::cloud_sync
