// A save is confirmed only when the file reads back: metadata past the reader's limits (nesting
// of 256 levels, more than 100,000 values) is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_io {
namespace {

using util_io::testing::TempDir;
using util_io::testing::read_file;
using util_io::testing::write_file;

YamlValue nested_sequences(std::size_t levels) {
  YamlValue value("leaf");
  for (std::size_t i = 0; i < levels; ++i) value = YamlValue(YamlSequence{std::move(value)});
  return value;
}

// id only: the root mapping and the id's key and value are 3 values, "keywords" 2 more.
DocumentMeta meta_with(std::size_t extra_levels, std::size_t keywords) {
  DocumentMeta meta;
  meta.id = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
  if (extra_levels > 0) meta.extra["deep"] = nested_sequences(extra_levels);
  for (std::size_t i = 0; i < keywords; ++i) meta.keywords.push_back("k");
  return meta;
}

TEST(WriteLimits, the_largest_front_matter_the_reader_takes_is_written_and_one_more_is_refused) {
  struct Case {
    const char* name;
    DocumentMeta meta;
    std::string fault;  // empty: written and read back
  };
  const Case cases[] = {
      {"255 levels inside the front matter", meta_with(255, 0), ""},
      {"256 levels", meta_with(256, 0), "nesting deeper than 256 levels at line 4 column 513"},
      {"100,000 values", meta_with(0, 99'995), ""},
      {"100,001 values", meta_with(0, 99'996), "front matter expands to more than 100000 values at line 99999 column 5"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto path = dir / "Chapter.md";
    write_file(path, "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n---\n\nOld words.\n");
    const std::string before = read_file(path);
    auto written = write_document_with_vector(path, c.meta, "New words.\n", {}, "");
    if (c.fault.empty()) {
      ASSERT_TRUE(written.has_value()) << c.name << ": " << written.error().message();
      auto back = read_document(path);
      ASSERT_TRUE(back.has_value()) << c.name << ": " << back.error().message();
      EXPECT_EQ(back->meta, c.meta) << c.name;
      continue;
    }
    ASSERT_FALSE(written.has_value()) << c.name;
    EXPECT_EQ(written.error().kind, DocumentError::Kind::Unreadable) << c.name;
    EXPECT_EQ(written.error().message(), "Front matter would not read back, not written: " + c.fault) << c.name;
    EXPECT_EQ(read_file(path), before) << c.name;

    // The ordinary save refuses it the same way, before its stamped vector is written.
    auto saved = write_document(path, c.meta, "New words.\n", "");
    ASSERT_FALSE(saved.has_value()) << c.name;
    EXPECT_EQ(saved.error().kind, DocumentError::Kind::Unreadable) << c.name;
    EXPECT_EQ(read_file(path), before) << c.name;
  }
}

}  // namespace
}  // namespace velmora::document_io
