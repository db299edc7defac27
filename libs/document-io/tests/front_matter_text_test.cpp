// What a save writes for the front-matter keys a writer typed by hand, through real files: an
// entry nobody changed keeps its lines as they stood; a changed one is written from its value.
#include <gtest/gtest.h>

#include <string>

#include "velmora/document-io/document.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::document_io {
namespace {

using util_io::testing::TempDir;
using util_io::testing::read_file;
using util_io::testing::write_file;

constexpr const char* kId = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
const std::string kHead = std::string("---\nid: ") + kId + "\ntitle: \"T\"\n";

// The lines between the title line and the closing one.
std::string extra_lines(const std::string& text) {
  const std::size_t title = text.find("title: \"T\"\n");
  const std::size_t close = text.find("\n---\n", title);
  if (title == std::string::npos || close == std::string::npos) return "<no front matter>\n" + text;
  const std::size_t from = title + std::string_view("title: \"T\"\n").size();
  return text.substr(from, close + 1 - from);
}

std::string long_value() {
  std::string out;
  for (int i = 0; i < 600; ++i) out += "word ";
  out += "end";
  return out;
}

TEST(FrontMatterText, a_save_writes_the_entries_nobody_changed_as_they_stood) {
  struct Case {
    std::string yaml;     // the extra lines of the file
    std::string written;  // the extra lines after a save of an edited body; empty: as given
  };
  const Case cases[] = {
      // Numbers in every form the reader takes.
      {"ratio: 1.10\n", ""},
      {"hex: 0x1F\n", ""},
      {"big: 1e3\n", ""},
      {"exp: 1E+3\n", ""},
      {"up: +5\n", ""},
      {"half: .5\n", ""},
      {"dot: 1.\n", ""},
      {"oct: 0o17\n", ""},
      {"lead: 017\n", ""},
      {"sep: 1_000\n", ""},
      {"zero: -0.0\n", ""},
      {"far: .inf\n", ""},
      {"near: -.Inf\n", ""},
      {"odd: .NaN\n", ""},
      {"ints: [0x0A, +1, 1.50]\n", ""},
      // Booleans, nulls and texts that look like them.
      {"ok: yes\n", ""},
      {"on: True\n", ""},
      {"off: FALSE\n", ""},
      {"none: null\n", ""},
      {"empty:\n", ""},
      {"tilde: ~\n", ""},
      {"Nil: Null\n", ""},
      // Quoting and line styles.
      {"plain: Hero\n", ""},
      {"single: 'it''s'\n", ""},
      {"double: \"x\\ty\"\n", ""},
      {"verse: |\n  one\n  two\n", ""},
      {"prose: >-\n  one\n  two\n", ""},
      {"kept: |+\n  one\n\n", ""},
      {"folded: one\n  two\n", ""},
      {"name: Zo\u00eb \u00ab\u00e0\u00bb\n", ""},
      {"long: " + long_value() + "\n", ""},
      // Keys that need quoting or an explicit key, and a tag on the key itself.
      {"\"a: b\": 1\n", ""},
      {"'#tag': x\n", ""},
      {"? long\n: value\n", ""},
      {"!k key: value\n", ""},
      {"!k list:\n  - 1\n", ""},
      // Collections in either style, comments inside and around an entry.
      {"who: {name: Bo, age: 3}\n", ""},
      {"seq:\n- a\n- b\n", ""},
      {"noted: one # a comment\n", ""},
      {"# who tells it\npov: Anna\n", ""},
      {"tags:\n  # main ones\n  - Hero\n  - Villain # bad\n", ""},
      {"twice: [&a one, *a]\n", ""},
      // An alias to another entry's anchor cannot stand alone: it is written out.
      {"a: &x one\nb: *x\n", "a: &x one\nb: \"one\"\n"},
      // Entries are written in key order.
      {"zeta: 1\nalpha: 0x2\n", "alpha: 0x2\nzeta: 1\n"},
  };
  TempDir dir;
  const auto path = dir / "Scene.md";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    const std::string expected = c.written.empty() ? c.yaml : c.written;
    write_file(path, kHead + c.yaml + "---\n\nText\n");
    const auto before = read_document(path);
    ASSERT_TRUE(before.has_value()) << before.error().message();
    ASSERT_TRUE(write_document(path, before->meta, "Text, edited\n", before->content_hash).has_value());
    const std::string saved = read_file(path);
    EXPECT_EQ(extra_lines(saved), expected);
    const auto after = read_document(path);
    ASSERT_TRUE(after.has_value()) << saved << after.error().message();
    EXPECT_EQ(after->meta.extra, before->meta.extra) << saved;
    // Saved again, the file stays as it is.
    EXPECT_EQ(serialize_document(after->meta, after->body), saved);
  }
}

TEST(FrontMatterText, a_changed_entry_is_written_from_its_value_and_keeps_its_keys_tag) {
  using T = YamlValue;
  struct Case {
    const char* yaml;
    const char* key;
    void (*change)(YamlValue&);
    const char* written;
  };
  const Case cases[] = {
      {"tags: [Hero]\n", "tags", [](YamlValue& v) { v = T(YamlSequence{"Villain"}); },
       "tags: \n  - \"Villain\"\n"},
      {"!k key: 1\n", "key", [](YamlValue& v) { v = T::integer(2); }, "!k key: 2\n"},
      {"!<tag:example.com,2024:k> key: a\n", "key", [](YamlValue& v) { v = T("b"); },
       "!<tag:example.com,2024:k> key: \"b\"\n"},
      {"hex: 0x1F\n", "hex", [](YamlValue& v) { v = T::integer(32); }, "hex: 32\n"},
      // A number changed in place is not written as its old text.
      {"hex: 0x1F\n", "hex", [](YamlValue& v) { std::get<YamlNumber>(v.data).value = std::uint64_t{7}; },
       "hex: 7\n"},
      // The numbers that stay keep their text.
      {"dims: [1.10, 0x1F]\n", "dims", [](YamlValue& v) { std::get<YamlSequence>(v.data).push_back(T::integer(3)); },
       "dims: \n  - 1.10\n  - 0x1F\n  - 3\n"},
      // A changed entry's comments go above its new lines.
      {"# how she feels\nmood: calm # now\n", "mood", [](YamlValue& v) { v = T("angry"); },
       "# how she feels\n# now\nmood: \"angry\"\n"},
  };
  TempDir dir;
  const auto path = dir / "Scene.md";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    write_file(path, kHead + c.yaml + "---\n\nText\n");
    auto doc = read_document(path);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    ASSERT_EQ(doc->meta.extra.count(c.key), 1u);
    c.change(doc->meta.extra.at(c.key));
    ASSERT_TRUE(write_document(path, doc->meta, doc->body, doc->content_hash).has_value());
    const std::string saved = read_file(path);
    EXPECT_EQ(extra_lines(saved), c.written);
    const auto after = read_document(path);
    ASSERT_TRUE(after.has_value()) << saved << after.error().message();
    EXPECT_EQ(after->meta.extra, doc->meta.extra) << saved;
  }
}

}  // namespace
}  // namespace velmora::document_io
