/*
 * Runs merge_version_files on real files in a temporary folder and checks both the returned result
 * and what is left on disk. A test writes a target and a conflicted copy, may set a base, then
 * merges through hooks that hand out that base and record the text offered as the next one. The
 * cases run from refused merges, through results equal to the target, to a conflict and a clean
 * three-way merge.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "velmora/document-io/document.hpp"
#include "velmora/document-merge/merge_version_files.hpp"
#include "velmora/util-io/content_hash.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_merge {
namespace {

namespace fs = std::filesystem;
namespace dio = document_io;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr std::string_view kInstall = "HJKMNPQR";
const std::string kBaseBody = "One.\n\nTwo.\n\nThree.\n";

// The title is fixed, so two texts differ only in the id, vector and body a test passes.
std::string text(const std::string& id, const util_io::RevisionVector& rev, const std::string& body) {
  dio::DocumentMeta meta;
  meta.id = id;
  meta.title = "Scene";
  meta.rev = rev;
  return dio::serialize_document(meta, body);
}

// `dir` must stay the first member, because the initialisers of `target` and `copy` use it.
struct Files {
  util_io::testing::TempDir dir;
  fs::path target = dir / "Scene.md";
  fs::path copy = dir / "Scene (conflicted copy).md";
  std::optional<dio::Document> base;
  std::map<std::string, std::string> stored;

  // Both lambdas hold `this`, so the hooks must not outlive the object. find_base ignores its
  // arguments and returns `base`, which is none until a test sets it.
  VersionMergeHooks hooks() {
    VersionMergeHooks h;
    h.find_base = [this](const std::string&, const util_io::RevisionVector&, const util_io::RevisionVector&) { return base; };
    h.store_base = [this](const std::string& ulid, const std::string& t) { stored[ulid] = t; };
    return h;
  }
  VersionMergeResult merge(const fs::path& into) { return merge_version_files(into, target, copy, hooks(), kInstall); }
};

TEST(MergeOutsideVersion, non_markdown_targets_and_foreign_ids_are_not_merged) {
  Files f;
  write_file(f.target, text("A", {{"X", 1}}, kBaseBody));
  // The bodies are equal, yet ids A and B mark two different documents.
  write_file(f.copy, text("B", {{"Y", 1}}, kBaseBody));
  EXPECT_EQ(f.merge(f.target), VersionMergeResult::not_merged());
  const fs::path txt = f.dir / "Scene.txt";
  // The copy now shares id A, so a mismatch of ids can no longer explain the refusal.
  write_file(f.copy, text("A", {{"Y", 1}}, kBaseBody));
  EXPECT_EQ(f.merge(txt), VersionMergeResult::not_merged());
  EXPECT_FALSE(fs::exists(txt));
  EXPECT_TRUE(f.stored.empty());
}

TEST(MergeOutsideVersion, versions_differing_only_in_vectors_write_the_first_back_with_its_vector) {
  Files f;
  const std::string first = text("A", {{"X", 2}}, kBaseBody);
  write_file(f.target, first);
  // {X:2} and {Y:5} are concurrent and there is no base, but equal contents need no merge. The
  // first text comes back unchanged: no Y entry is added and kInstall is not stamped.
  write_file(f.copy, text("A", {{"Y", 5}}, kBaseBody));
  const VersionMergeResult result = f.merge(f.target);
  ASSERT_EQ(result.kind, VersionMergeResult::Kind::Written);
  EXPECT_EQ(read_file(f.target), first);
  EXPECT_EQ(result.hash, util_io::content_hash(first));
  EXPECT_EQ(f.stored.at("A"), first);
}

// A merge whose result is the document as it stands must not write it again: the rewrite would
// replace whatever a save or another program put there after the document was read.
TEST(MergeOutsideVersion, a_result_equal_to_the_document_leaves_its_file_alone) {
  struct Case {
    const char* name;
    util_io::RevisionVector first_rev, copy_rev;
    std::string copy_body;
  };
  const Case cases[] = {
      {"the document is newer", {{"X", 3}}, {{"X", 2}}, "One.\n\nOld.\n"},
      {"the copy differs only in its vector", {{"X", 2}}, {{"Y", 5}}, kBaseBody},
  };
  for (const auto& c : cases) {
    Files f;
    const std::string first = text("A", c.first_rev, kBaseBody);
    write_file(f.target, first);
    write_file(f.copy, text("A", c.copy_rev, c.copy_body));
    // The second name must exist before the merge, so that it holds on to the inode the target has
    // now.
    const fs::path link = f.dir / "same-inode";
    fs::create_hard_link(f.target, link);
    const VersionMergeResult result = f.merge(f.target);
    ASSERT_EQ(result.kind, VersionMergeResult::Kind::Written) << c.name;
    EXPECT_EQ(result.hash, util_io::content_hash(first)) << c.name;
    // An atomic rewrite would have put a new file at the target; the old one would only be
    // left under the second name.
    EXPECT_TRUE(fs::equivalent(f.target, link)) << c.name;
    EXPECT_EQ(f.stored.at("A"), first) << c.name;
  }
}

TEST(MergeOutsideVersion, a_conflict_writes_nothing_and_carries_the_conflict_text) {
  Files f;
  f.base = *dio::parse_document_text(text("A", {{"X", 1}}, kBaseBody));
  // {X:2} against {X:1, Y:1} is concurrent, as each side leads in one key. Both edit the line
  // "Two." of the base, so the line merge cannot choose.
  const std::string first = text("A", {{"X", 2}}, "One.\n\nTwo, mine.\n\nThree.\n");
  write_file(f.target, first);
  write_file(f.copy, text("A", {{"X", 1}, {"Y", 1}}, "One.\n\nTwo, theirs.\n\nThree.\n"));
  const VersionMergeResult result = f.merge(f.target);
  EXPECT_EQ(result.kind, VersionMergeResult::Kind::NotMerged);
  ASSERT_TRUE(result.conflict_text.has_value());
  EXPECT_NE(result.conflict_text->find("<<<<<<<"), std::string::npos);
  EXPECT_EQ(read_file(f.target), first);
}

TEST(MergeOutsideVersion, a_clean_merge_is_written_to_the_target_and_becomes_the_base) {
  Files f;
  f.base = *dio::parse_document_text(text("A", {{"X", 1}}, kBaseBody));
  write_file(f.target, text("A", {{"X", 2}}, "One, mine.\n\nTwo.\n\nThree.\n"));
  write_file(f.copy, text("A", {{"X", 1}, {"Y", 1}}, "One.\n\nTwo.\n\nThree, theirs.\n"));
  // A destination apart from the target, with old contents, shows that the merge lands in `into`
  // and replaces what was there.
  const fs::path elsewhere = f.dir / "Merged.md";
  write_file(elsewhere, "old");
  const VersionMergeResult result = f.merge(elsewhere);
  ASSERT_EQ(result.kind, VersionMergeResult::Kind::Written);
  auto merged = dio::read_document(elsewhere);
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(merged->body, "One, mine.\n\nTwo.\n\nThree, theirs.\n");
  // The maximum of {X:2} and {X:1, Y:1} is {X:2, Y:1}; the stamp then adds kInstall with count 1.
  EXPECT_EQ(merged->meta.rev, (util_io::RevisionVector{{"HJKMNPQR", 1}, {"X", 2}, {"Y", 1}}));
  // The stored base must match the written file byte for byte.
  EXPECT_EQ(f.stored.at("A"), read_file(elsewhere));
}

}  // namespace
}  // namespace velmora::document_merge
