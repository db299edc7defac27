// The comments a writer puts in a front matter come back on a save, through real files: each
// above the entry it was written above or in, the ones after the last entry at the end.
#include <gtest/gtest.h>

#include <string>

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_io {
namespace {

using util_io::testing::TempDir;
using util_io::testing::read_file;
using util_io::testing::write_file;

#define ID "01ARZ3NDEKTSV4RRFFQ69G5FAV"

// The lines between the opening and the closing delimiter, without the vector's.
std::string front_matter(const std::string& text) {
  const std::size_t close = text.find("\n---\n", 3);
  if (!text.starts_with("---\n") || close == std::string::npos) return "<no front matter>\n" + text;
  std::string lines = text.substr(4, close + 1 - 4);
  if (const std::size_t rev = lines.find("\nrev: {"); rev != std::string::npos) {
    lines.erase(rev + 1, lines.find('\n', rev + 1) - rev);
  }
  return lines;
}

void no_change(DocumentMeta&) {}

TEST(FrontMatterComments, a_save_writes_the_writers_comments_again_nearest_where_they_stood) {
  using T = YamlValue;
  struct Case {
    std::string yaml;  // the lines of the front matter
    void (*change)(DocumentMeta&);
    std::string written;  // the front matter after a save of an edited body; empty: as given
  };
  const Case cases[] = {
      // Above the known keys.
      {"# scene notes\nid: " ID "\ntitle: \"T\"\n", no_change, ""},
      {"id: " ID "\n# working title\n#   (may change)\ntitle: \"T\"\n# draft, then done\nstatus: draft\n"
       "keywords:\n  - \"a\"\n",
       no_change, ""},
      {"id: " ID "\n# asked by the editor\ntarget: 900\n", [](DocumentMeta& m) { m.target = 1000; },
       "id: " ID "\n# asked by the editor\ntarget: 1000\n"},
      // Known keys are written in their order; their comments go with them.
      {"status: draft # first pass\n# the title\ntitle: T\nid: " ID "\n", no_change,
       "id: " ID "\n# the title\ntitle: \"T\"\n# first pass\nstatus: draft\n"},
      {"id: " ID "\nkeywords: # the main ones\n  # for the index\n  - a\n", no_change,
       "id: " ID "\n# the main ones\n# for the index\nkeywords:\n  - \"a\"\n"},
      // A comment set off from its key by a blank line still belongs to it.
      {"id: " ID "\n# the people\n\npov: Anna\n", no_change, "id: " ID "\n# the people\npov: Anna\n"},
      // After the last entry.
      {"id: " ID "\npov: Anna\n# to do: the ending\n", no_change, ""},
      {"id: " ID "\n# only a note\n", no_change, ""},
      // A changed entry keeps its comments, above its new lines.
      {"id: " ID "\n# how she feels\nmood: calm # now\n",
       [](DocumentMeta& m) { m.extra.at("mood") = T("angry"); },
       "id: " ID "\n# how she feels\n# now\nmood: \"angry\"\n"},
      {"id: " ID "\ntags: # main\n  # first\n  - Hero # the one\n",
       [](DocumentMeta& m) { m.extra.at("tags") = T(YamlSequence{"Villain"}); },
       "id: " ID "\n# main\n# first\n# the one\ntags: \n  - \"Villain\"\n"},
      // A key that is removed takes its comments with it.
      {"id: " ID "\n# short\nsynopsis: \"S\"\n# who\npov: Anna\n# end\n",
       [](DocumentMeta& m) {
         m.synopsis.reset();
         m.extra.erase("pov");
       },
       "id: " ID "\n# end\n"},
      {"id: " ID "\nverse: | # the poem\n  one\n", [](DocumentMeta& m) { m.extra.at("verse") = T("two"); },
       "id: " ID "\n# the poem\nverse: \"two\"\n"},
      // A "#" inside a value is no comment.
      {"id: " ID "\nverse: |\n  # not a comment\nwho: \"a # b\"\n",
       [](DocumentMeta& m) { m.extra.at("who") = T("c"); },
       "id: " ID "\nverse: |\n  # not a comment\nwho: \"c\"\n"},
      // An indented comment that would continue a block text before it starts its line.
      {"id: " ID "\na: |\n  one\nc: 1\n  # about b\nb: 2\n", no_change,
       "id: " ID "\na: |\n  one\n# about b\nb: 2\nc: 1\n"},
      {"id: " ID "\nz: |\n  one\na: 1\n  # the end\n", no_change, "id: " ID "\na: 1\nz: |\n  one\n# the end\n"},
      // A front matter in flow style or indented keeps its comments.
      {"{id: " ID ", # the one\n title: T, # named\n pov: Anna} # done\n", no_change,
       "# the one\nid: " ID "\n# named\ntitle: \"T\"\npov: Anna\n# done\n"},
      {"  # the id\n  id: " ID "\n  # who tells it\n  pov: Anna\n  verse: |\n    one\n", no_change,
       "# the id\nid: " ID "\n# who tells it\npov: Anna\nverse: |\n  one\n"},
  };
  TempDir dir;
  const auto path = dir / "Scene.md";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string expected = c.written.empty() ? c.yaml : c.written;
    write_file(path, "---\n" + c.yaml + "---\n\nText\n");
    auto doc = read_document(path);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    c.change(doc->meta);
    ASSERT_TRUE(write_document(path, doc->meta, "Text, edited\n", doc->content_hash).has_value());
    const std::string saved = read_file(path);
    EXPECT_EQ(front_matter(saved), expected);
    const auto after = read_document(path);
    ASSERT_TRUE(after.has_value()) << saved << after.error().message();
    DocumentMeta read_back = after->meta;
    read_back.rev = doc->meta.rev;
    EXPECT_EQ(read_back, doc->meta) << saved;
    // Saved again, the file stays as it is.
    EXPECT_EQ(serialize_document(after->meta, after->body), saved);
  }
}

}  // namespace
}  // namespace velmora::document_io
