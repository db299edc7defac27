#include <gtest/gtest.h>

#include "velmora/document-io/front_matter_scan.hpp"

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
  EXPECT_EQ(front_matter_slice("---\r\nid: x\r\n---\r\n"), std::nullopt);
  EXPECT_EQ(front_matter_slice("no front matter"), std::nullopt);
  EXPECT_EQ(front_matter_slice("\xEF\xBB\xBF---\nid: x\n---\n"), std::nullopt);
  // Longer than the head: only complete lines.
  const std::string long_head = "---\nid: x\nsynopsis: " + std::string(3000, 's') + "\n---\n";
  EXPECT_EQ(front_matter_slice(long_head), "id: x");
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

}  // namespace
}  // namespace velmora::document_io
