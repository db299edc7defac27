/*
 * Checks how story links are pulled out of YAML front matter: first the extraction of one ULID
 * from one value, then the two list readers that work on a document's meta. The readers are run
 * once on parsed text mixing usable and unusable items, and once on metas built by hand whose keys
 * are absent or hold no sequence. Unusable input is expected to be skipped or to give an empty
 * result, not an error.
 */
#include <gtest/gtest.h>

#include "velmora/document-io/document.hpp"
#include "velmora/document-io/story_keys.hpp"

namespace velmora::document_io {
namespace {

constexpr const char* kA = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
constexpr const char* kB = "01BX5ZZKBKACTAV9WEVGEMMVRZ";

TEST(ExtractWikiLinkMarkers, accepts_a_bare_ulid_or_a_marker_with_one) {
  struct Case {
    YamlValue value;
    std::optional<std::string> ulid;
  };
  // A marker needs its closing "-->" even when the ULID is whole, and blanks around the ULID
  // inside it are dropped. A bare string is returned as it stands: the blank plus 25 characters
  // makes 26, and the blank stays.
  const Case cases[] = {
      {YamlValue(kA), kA},
      {YamlValue("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV|Anna-->"), kA},
      {YamlValue("<!--wl:  01ARZ3NDEKTSV4RRFFQ69G5FAV  -->"), kA},
      {YamlValue::tagged("!ref", YamlValue("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV-->")), kA},
      {YamlValue("<!--wl:abc|Anna-->"), std::nullopt},
      {YamlValue("<!--wl:01ARZ3NDEKTSV4RRFFQ69G5FAV"), std::nullopt},
      {YamlValue(" 01ARZ3NDEKTSV4RRFFQ69G5FA"), " 01ARZ3NDEKTSV4RRFFQ69G5FA"},
      {YamlValue("short"), std::nullopt},
      {YamlValue::integer(12345678), std::nullopt},
      {YamlValue(YamlSequence{kA}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_wiki_link_markers(c.value), c.ulid);
}

TEST(FrontMatterRelationships, reads_usable_items_of_a_parsed_document) {
  const auto doc = parse_document_text(
      "---\n"
      "id: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "relationships:\n"
      "  - target: \"<!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Bo-->\"\n"
      "    type: sibling\n"
      "    forwardLabel: older sister of\n"
      "    reverseLabel: !l younger brother of\n"
      "  - target: 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "    type: self\n"
      "    forwardLabel: \"\"\n"
      "  - target: nope\n"
      "    type: rival\n"
      "  - target: 01BX5ZZKBKACTAV9WEVGEMMVRZ\n"
      "    type: \"\"\n"
      "  - just a string\n"
      "beats_fulfilled:\n"
      "  - \"<!--wl:01BX5ZZKBKACTAV9WEVGEMMVRZ|Midpoint-->\"\n"
      "  - 42\n"
      "  - 01ARZ3NDEKTSV4RRFFQ69G5FAV\n"
      "---\n");
  // Must stop the test here, since doc is dereferenced below.
  ASSERT_TRUE(doc.has_value()) << doc.error().message();
  // Two of five items remain: "nope" holds no ULID, an empty type disqualifies its item, and a
  // plain string is no mapping. An empty label and a missing one both become nullopt, while the
  // tagged label gives its plain text.
  const std::vector<FrontMatterRelationship> expected = {
      {kB, "sibling", "older sister of", "younger brother of"},
      {kA, "self", std::nullopt, std::nullopt},
  };
  EXPECT_EQ(front_matter_relationships(doc->meta), expected);
  // Reads "beats_fulfilled": 42 is skipped and the order of the list is kept.
  EXPECT_EQ(parse_front_matter_block(doc->meta), (std::vector<std::string>{kB, kA}));
}

TEST(FrontMatterRelationships, anything_but_a_sequence_gives_nothing) {
  DocumentMeta meta;
  EXPECT_TRUE(front_matter_relationships(meta).empty());
  EXPECT_TRUE(parse_front_matter_block(meta).empty());
  // The mapping would be a usable item inside a sequence, so only the missing sequence can empty
  // the result.
  meta.extra["relationships"] = YamlValue(YamlMapping{{"target", kA}, {"type", "x"}});
  meta.extra["beats_fulfilled"] = YamlValue(kA);
  EXPECT_TRUE(front_matter_relationships(meta).empty());
  EXPECT_TRUE(parse_front_matter_block(meta).empty());
}

}  // namespace
}  // namespace velmora::document_io
