#include <gtest/gtest.h>

#include "velmora/document-io/front_matter_scan.hpp"

#include "velmora/document-io/document.hpp"

namespace velmora::document_io {
namespace {

TEST(FileHeadText, is_the_valid_prefix_of_the_first_2048_bytes) {
  EXPECT_EQ(file_head_text("short"), "short");
  const std::string long_text(3000, 'a');
  EXPECT_EQ(file_head_text(long_text).size(), 2048u);
  // A character cut by the limit is left out.
  const std::string cut = std::string(2047, 'a') + "\xC3\xA9";
  EXPECT_EQ(file_head_text(cut).size(), 2047u);
  EXPECT_EQ(file_head_text("ok\xFFrest"), "ok");
}

TEST(FrontMatterSlice, takes_the_lines_between_the_delimiters) {
  EXPECT_EQ(front_matter_slice("---\nid: x\ntitle: y\n---\nbody"), "id: x\ntitle: y");
  EXPECT_EQ(front_matter_slice("---\nid: x\n---"), "id: x");
  EXPECT_EQ(front_matter_slice("---\r\nid: x\r\n---\r\n"), "id: x");
  EXPECT_EQ(front_matter_slice("no front matter"), std::nullopt);
  EXPECT_EQ(front_matter_slice("\xEF\xBB\xBF---\nid: x\n---\n"), "id: x");
  EXPECT_EQ(front_matter_slice("\xEF\xBB\xBFno front matter"), std::nullopt);
  // Longer than the head: only complete lines.
  const std::string long_head = "---\nid: x\nsynopsis: " + std::string(3000, 's') + "\n---\n";
  EXPECT_EQ(front_matter_slice(long_head), "id: x");
  // Callers that read only the head of such a file get the same.
  EXPECT_EQ(front_matter_slice(long_head.substr(0, kFileHeadBytes)), "id: x");
}

TEST(ScanFrontMatter, finds_the_first_column_zero_id_of_26_bytes) {
  struct Case {
    const char* text;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n", "01ARZ3NDEKTSV4RRFFQ69G5FAV"},
      {"---\ntitle: \"x\"\nid:   01ARZ3NDEKTSV4RRFFQ69G5FAV  \n---\n", "01ARZ3NDEKTSV4RRFFQ69G5FAV"},
      {"---\n  id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n", std::nullopt},
      {"---\nid: short\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n", "01ARZ3NDEKTSV4RRFFQ69G5FAV"},
      {"---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAVX\n---\n", std::nullopt},
      {"---\ntitle: x\n---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n", std::nullopt},
      {"id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_front_matter(c.text), c.id) << c.text;
}

TEST(ScanFrontMatterField, trims_space_then_quotes_and_skips_empty_values) {
  const std::string text =
      "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"\"\ntitle:  \"He said \\\"x\\\"\"  \n"
      "status: Done\n---\nstatus: Body\n";
    // Quotes are stripped, not unescaped: the escaped final quote goes too.
  EXPECT_EQ(scan_front_matter_field(text, "title:"), "He said \\\"x\\");
  EXPECT_EQ(scan_front_matter_field(text, "status:"), "Done");
  EXPECT_EQ(scan_front_matter_field(text, "label:"), std::nullopt);
  EXPECT_EQ(scan_front_matter_field("plain body", "title:"), std::nullopt);
}

// The index and the watcher know a file by the quick scan, the editor by the full reader: a
// file one of them reads without its front matter gets a second identity, and its next save
// pushes the front matter into the body.
TEST(FrontMatterReaders, agree_on_files_written_by_other_editors) {
  struct Case {
    const char* what;
    std::string text;
    std::string body;
  };
  const Case cases[] = {
      {"LF", "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n---\n\nBody\n", "Body\n"},
      {"CR LF", "---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\ntitle: \"T\"\r\n---\r\n\r\nBody\r\n", "Body\n"},
      {"closing line ends the file", "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n---", ""},
      {"CR LF, closing line ends the file",
       "---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\ntitle: \"T\"\r\n---", ""},
      {"byte-order mark", "\xEF\xBB\xBF---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n---\n\nBody\n",
       "Body\n"},
      {"byte-order mark, CR LF",
       "\xEF\xBB\xBF---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\ntitle: \"T\"\r\n---\r\n\r\nBody\r\n", "Body\n"},
      {"closing line with trailing spaces",
       "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n---  \n\nBody\n", "Body\n"},
      {"closing line with a tab, CR LF",
       "---\r\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r\ntitle: \"T\"\r\n---\t\r\n\r\nBody\r\n", "Body\n"},
      {"closing line with a space ends the file",
       "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n--- ", ""},
      {"lone CR", "---\rid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\rtitle: \"T\"\r---\r\rBody\r", "Body\n"},
      {"lone CR, closing line ends the file",
       "\xEF\xBB\xBF---\rid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\rtitle: \"T\"\r---", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(scan_front_matter(c.text), "01ARZ3NDEKTSV4RRFFQ69G5FAV");
    EXPECT_EQ(scan_front_matter_field(c.text, "title:"), "T");
    const auto doc = parse_document_text(c.text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_EQ(doc->meta.id, "01ARZ3NDEKTSV4RRFFQ69G5FAV");
    EXPECT_EQ(doc->meta.title, "T");
    EXPECT_EQ(doc->body, c.body);
  }
}

// A line that only starts with "---" closes nothing for either reader, nor does the end of a
// file that never closes its front matter: both read such a file without front matter.
TEST(FrontMatterReaders, agree_on_a_front_matter_that_never_closes) {
  const std::string open = "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: \"T\"\n";
  const std::string cases[] = {
      open + "----\n\nBody\n",
      open + "---x\n\nBody\n",
      open + "--- x\n",
      open + "\nBody without a closing line\n",
      "---\rid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\r----\rBody\r",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(scan_front_matter(text), std::nullopt);
    EXPECT_EQ(scan_front_matter_field(text, "title:"), std::nullopt);
    const auto doc = parse_document_text(text);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_NE(doc->meta.id, "01ARZ3NDEKTSV4RRFFQ69G5FAV");
    EXPECT_EQ(doc->body, normalize_line_endings(text));
  }
}

TEST(FrontMatterHoldsHash, looks_through_the_whole_front_matter_and_no_further) {
  const std::string far = "---\nid: x\nlong: \"" + std::string(3000, 'a') + "\"\n# late\n---\nBody\n";
  const struct {
    std::string bytes;
    bool holds;
  } cases[] = {
      {"---\n# note\nid: x\n---\nBody\n", true},
      {"---\nid: x # note\n---\n", true},
      {"\xEF\xBB\xBF---\r\nid: x\r\n# note\r\n---\r\n", true},
      {far, true},
      {"---\nid: x\n---\n# Chapter\n", false},
      {"---\nid: x\n---  \n# Chapter\n", false},
      {"---\nid: x\n# never closed\n", false},
      {"# Chapter\n---\nid: x\n---\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(front_matter_holds_hash(c.bytes), c.holds) << c.bytes.substr(0, 60);
    // Read from a head of the file: known once the head reaches past the closing line, and then
    // the same answer; unknown before.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      const std::string head = c.bytes.substr(0, cut);
      const auto known = front_matter_holds_hash_in_head(head);
      if (known) {
        EXPECT_EQ(*known, c.holds) << cut << ": " << head.substr(0, 60);
      }
    }
    if (c.holds) {
      EXPECT_EQ(front_matter_holds_hash_in_head(c.bytes), std::optional(true)) << c.bytes.substr(0, 60);
    }
  }
}

}  // namespace
}  // namespace velmora::document_io
