/*
 * Checks what a save answers when the document changed on disk after the editor read it. Each test
 * sets up three versions of one document: the base in the cache, theirs in the project folder, and
 * ours passed to the save together with the hash of the base. That hash no longer matches the
 * file, which is what brings the save to compare the three. Depending on which sides changed, it
 * writes a merge and still reports a conflict, hands back a merged body, gives the plain conflict,
 * or succeeds because both sides agree.
 */
#include <gtest/gtest.h>

#include "velmora/command-api/json_bridge.hpp"
#include "document_fixture.hpp"
#include "velmora/project-manager/paths.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

using testing::document_text;
using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const document_io::RevisionVector kBaseRev{{"QRSTVWXY", 1}};
// The same key as in the base with a higher counter, so their version is a successor of the base
// and not an unrelated one.
const document_io::RevisionVector kTheirRev{{"QRSTVWXY", 2}};
// The blank lines between the paragraphs keep edits to the first and the third apart, so a
// line-based merge can take both.
const std::string kBaseBody = "Para one.\n\nPara two.\n\nPara three.\n";

// A document that the editor read as the base copy and that then changed on disk.
struct ConflictFixture : OpenProjectFixture {
  // `root` belongs to the base struct, which is complete before this initialiser runs.
  fs::path file = root / "Scene.md";
  std::string read_hash;

  explicit ConflictFixture(const std::string& their_body, bool with_base = true,
                           const std::string& their_title = "Scene") {
    const std::string base = document_text(kId, "Scene", kBaseRev, kBaseBody);
    // The hash of a text that the project file never holds here: only their version is written
    // there. Every save through `save_ours` is therefore based on an outdated read.
    read_hash = util_io::content_hash(base);
    // Without this copy the save has no common ancestor to merge from.
    if (with_base) write_file(*project_manager::sync_base_doc_path(cache, kId), base);
    write_file(file, document_text(kId, their_title, kTheirRev, their_body));
  }

  std::expected<std::string, CommandError> save_ours(const std::string& body, const std::string& title = "Scene") {
    return save("Scene.md", meta(kId, title), body, read_hash);
  }

  // Reads the file anew on each call. A test that needs the hash of their version has to take it
  // before a save that may write the merge.
  std::string disk_hash() { return util_io::content_hash(read_file(file)); }
};

// `expected` is the hash the editor sent and `actual` the hash of the file the save found. An
// ASSERT in here ends only this helper, so the calling test goes on after a failure.
void expect_conflict(const std::expected<std::string, CommandError>& answer, const std::string& expected,
                     const std::string& actual, const std::optional<std::string>& merged_body) {
  ASSERT_FALSE(answer.has_value());
  const CommandError& error = answer.error();
  EXPECT_EQ(error.kind, ErrorKind::conflict);
  EXPECT_EQ(error.message, "Document was modified externally since last read");
  Json details{{"expected", expected}, {"actual", actual}};
  if (merged_body) details["mergedBody"] = *merged_body;
  ASSERT_TRUE(error.details.has_value());
  // Comparing the dumped text also checks the order of the keys, and that no `mergedBody` appears
  // when none is expected.
  EXPECT_EQ(serialize_command_error(error)["details"].dump(), details.dump());
}

TEST(DocumentConflict, clean_merge_writes_the_merge_snapshots_both_sides_refreshes_the_base_and_still_conflicts) {
  ConflictFixture f("Para one.\n\nPara two.\n\nPara three, theirs.\n");
  // Taken before the save because the merge rewrites the file: the conflict reports their version
  // as `actual`, not the merged one.
  const std::string before = f.disk_hash();
  auto answer = f.save_ours("Para one, ours.\n\nPara two.\n\nPara three.\n");
  expect_conflict(answer, f.read_hash, before, std::nullopt);

  auto merged = document_io::read_document(f.file);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->body, "Para one, ours.\n\nPara two.\n\nPara three, theirs.\n");
  // The merge keeps their counter of 2 and adds this installation's own entry, starting at 1.
  EXPECT_EQ(merged->meta.rev.at("QRSTVWXY"), 2u);
  EXPECT_EQ(merged->meta.rev.at(document_revision::installer_id()), 1u);
  // The base copy has to become the merged text, or a later merge would start from an ancestor
  // that both sides have left behind.
  EXPECT_EQ(read_file(*project_manager::sync_base_doc_path(f.cache, kId)), read_file(f.file));

  // Both inputs are kept, ours first, since the merged file equals neither of them.
  ASSERT_EQ(f.snapshots->taken.size(), 2u);
  EXPECT_EQ(f.snapshots->taken[0].kind, "pre_rollback");
  EXPECT_EQ(f.snapshots->taken[0].label, "Before automatic merge (your edit)");
  EXPECT_NE(f.snapshots->taken[0].text.find("Para one, ours."), std::string::npos);
  EXPECT_EQ(f.snapshots->taken[1].label, "Before automatic merge (incoming)");
  EXPECT_NE(f.snapshots->taken[1].text.find("Para three, theirs."), std::string::npos);
  // The merged write is not the save: not announced, not taken for an own write.
  EXPECT_TRUE(f.events->events().empty());
  EXPECT_FALSE(fs_watcher::is_own_write(*f.registry.registry, f.file, f.disk_hash()));
}

// The editor's text may end without a line break, which the file never does: the merge compares
// the edit as it would be written, so a paragraph added after the last line is no conflict.
TEST(DocumentConflict, an_edit_without_its_final_line_break_merges_with_a_paragraph_added_after_it) {
  ConflictFixture f("Para one.\n\nPara two.\n\nPara three.\n\nPara four, theirs.\n");
  const std::string before = f.disk_hash();
  auto answer = f.save_ours("Para one, ours.\n\nPara two.\n\nPara three.");
  expect_conflict(answer, f.read_hash, before, std::nullopt);
  auto merged = document_io::read_document(f.file);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->body, "Para one, ours.\n\nPara two.\n\nPara three.\n\nPara four, theirs.\n");
}

TEST(DocumentConflict, both_sides_changing_one_paragraph_carries_the_markers_and_writes_nothing) {
  // Both sides change paragraph two, so no automatic result exists. The text with markers travels
  // in the error details only, and as nothing is overwritten no snapshot is needed.
  ConflictFixture f("Para one.\n\nPara two, theirs.\n\nPara three.\n");
  const std::string before = read_file(f.file);
  auto answer = f.save_ours("Para one.\n\nPara two, ours.\n\nPara three.\n");
  ASSERT_FALSE(answer.has_value());
  ASSERT_TRUE(answer.error().details.has_value());
  ASSERT_NE(answer.error().details->find("mergedBody"), nullptr);
  const std::string merged = *answer.error().details->find("mergedBody");
  EXPECT_NE(merged.find("<<<<<<<"), std::string::npos);
  EXPECT_NE(merged.find("Para two, ours."), std::string::npos);
  EXPECT_NE(merged.find("Para two, theirs."), std::string::npos);
  EXPECT_EQ(read_file(f.file), before);
  EXPECT_TRUE(f.snapshots->taken.empty());
}

TEST(DocumentConflict, clean_bodies_with_different_front_matters_carry_the_clean_body) {
  ConflictFixture f("Para one.\n\nPara two.\n\nPara three, theirs.\n");
  const std::string before = read_file(f.file);
  // Only our title has moved away from the base and theirs still equals it, yet that is enough to
  // keep the save from writing. The bodies merge without markers, and the result goes back in
  // `mergedBody`.
  auto answer = f.save_ours("Para one, ours.\n\nPara two.\n\nPara three.\n", "Scene renamed");
  expect_conflict(answer, f.read_hash, util_io::content_hash(before),
                  std::string("Para one, ours.\n\nPara two.\n\nPara three, theirs.\n"));
  EXPECT_EQ(read_file(f.file), before);
}

TEST(DocumentConflict, versions_that_agree_succeed_with_the_on_disk_hash_without_writing) {
  const std::string body = "Para one.\n\nPara two, both.\n\nPara three.\n";
  ConflictFixture f(body);
  const std::string before = read_file(f.file);
  auto answer = f.save_ours(body);
  ASSERT_TRUE(answer.has_value()) << answer.error().message;
  // The answer is the hash of the text on disk, not of a text built from our edit, so the editor's
  // next save is based on what the file really holds.
  EXPECT_EQ(*answer, util_io::content_hash(before));
  EXPECT_EQ(read_file(f.file), before);
  // Nothing was written, but the save counts as done and is announced like any other.
  EXPECT_EQ(f.events->names(), (std::vector<std::string>{"autosave_done", "document-changed"}));
}

TEST(DocumentConflict, a_newer_version_on_disk_against_an_unchanged_edit_is_the_plain_conflict) {
  ConflictFixture f("Para one.\n\nPara two.\n\nPara three, theirs.\n");
  const std::string before = read_file(f.file);
  // Our body equals the base, so there is no edit of ours to merge and their version stays as it
  // is.
  auto answer = f.save_ours(kBaseBody);
  expect_conflict(answer, f.read_hash, util_io::content_hash(before), std::nullopt);
  EXPECT_EQ(read_file(f.file), before);
}

TEST(DocumentConflict, without_a_base_copy_the_answer_is_the_plain_conflict) {
  ConflictFixture f("Para one.\n\nPara two.\n\nPara three, theirs.\n", /*with_base=*/false);
  const std::string before = read_file(f.file);
  // The same two edits that merge in the first test. With no base copy they cannot be told apart
  // from one another's deletions, so the file stays as it was.
  auto answer = f.save_ours("Para one, ours.\n\nPara two.\n\nPara three.\n");
  expect_conflict(answer, f.read_hash, util_io::content_hash(before), std::nullopt);
  EXPECT_EQ(read_file(f.file), before);
  EXPECT_TRUE(f.events->events().empty());
}

}  // namespace
}  // namespace velmora::command_api
