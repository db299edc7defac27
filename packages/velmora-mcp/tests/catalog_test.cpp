/*
 * Pins the tool catalog to exact expectations, so a change in its tools, kinds or schemas shows up
 * as a failing test. The first test checks the loaded catalog as a whole and how find_tool matches
 * names. The second looks tools up by name and compares their input schemas, serialized to compact
 * JSON, with literal text. The third feeds small hand-written catalogs to parse_tool_catalog and
 * expects each to be refused.
 */
#include <gtest/gtest.h>

#include "velmora/util-io/json.hpp"
#include "velmora/velmora-mcp/catalog.hpp"

namespace velmora::velmora_mcp {
namespace {

namespace json = util_io::json;

// One fixed text form lets schemas be compared as strings, which makes the checks sensitive to key
// order as well as to content.
std::string compact(const json::Value& v) { return *json::to_string(v, json::Style::compact); }

TEST(ToolCatalog, holds_the_38_tools_in_order_with_their_kinds) {
  const auto& catalog = tool_catalog();
  // The ASSERT leaves the test on a load error, so the dereferences below run only on a loaded
  // catalog.
  ASSERT_TRUE(catalog) << catalog.error();
  ASSERT_EQ(catalog->size(), 38u);
  EXPECT_EQ(catalog->front().name, "velmora_status");
  EXPECT_EQ(catalog->back().name, "create_snapshot");
  // Indexed by the numeric value of the tool's kind, so this relies on the kinds being 0, 1 and 2;
  // a further kind needs a larger array. The expected counts 18, 4 and 16 add up to the 38 tools.
  int counts[3] = {};
  for (const auto& tool : *catalog) {
    ++counts[static_cast<int>(tool.kind)];
    EXPECT_EQ(compact(tool.input_schema).find("$schema"), std::string::npos) << tool.name;
  }
  EXPECT_EQ(counts[0], 18);
  EXPECT_EQ(counts[1], 4);
  EXPECT_EQ(counts[2], 16);
  EXPECT_NE(find_tool("search"), nullptr);
  // Lookup is by exact name: a different case or a trailing space finds nothing.
  EXPECT_EQ(find_tool("Search"), nullptr);
  EXPECT_EQ(find_tool("search "), nullptr);
  EXPECT_EQ(find_tool("list_bible_entries")->description,
            "Story Bible entries (characters, locations, scenes\u2026) with id, type, title and path.");
}

TEST(ToolCatalog, schemas_have_the_generated_shape) {
  struct Case {
    const char* tool;
    const char* schema;
  };
  // The schemas are raw strings, so a backslash in them belongs to the JSON: \" and \n must appear
  // in the serialized text as escapes, not as a bare quote or a line break.
  const Case cases[] = {
      {"velmora_status", R"({"title":"NoArgs","type":"object"})"},
      {"trash_item",
       R"({"properties":{"item":{"description":"Binder id (ULID) or project-relative path of the item, e.g. \"Manuscript/Chapter 1.md\".","type":"string"}},"required":["item"],"title":"ItemArgs","type":"object"})"},
      {"list_binder",
       R"({"properties":{"include_trashed":{"default":false,"description":"Include items in the Trash. Default false.","type":"boolean"}},"title":"ListBinderArgs","type":"object"})"},
      {"insert_text",
       R"({"$defs":{"InsertAt":{"enum":["start","end"],"type":"string"}},"properties":{"after":{"default":null,"description":"Insert right after this exact passage (must occur exactly once).","type":["string","null"]},"at":{"anyOf":[{"$ref":"#/$defs/InsertAt"},{"type":"null"}],"default":null,"description":"Insert at the start or end of the document. Used when `after` is absent;\ndefault end."},"item":{"description":"Binder id (ULID) or project-relative path of the item, e.g. \"Manuscript/Chapter 1.md\".","type":"string"},"text":{"description":"Markdown to insert.","type":"string"}},"required":["item","text"],"title":"InsertTextArgs","type":"object"})"},
      {"show_panel",
       R"({"$defs":{"Panel":{"enum":["inspector","search","statistics","compile","snapshots"],"type":"string"}},"properties":{"panel":{"$ref":"#/$defs/Panel"},"visible":{"default":null,"description":"Show (true, default) or hide (false).","type":["boolean","null"]}},"required":["panel"],"title":"ShowPanelArgs","type":"object"})"},
      {"set_document_metadata",
       R"({"properties":{"item":{"description":"Binder id (ULID) or project-relative path of the item, e.g. \"Manuscript/Chapter 1.md\".","type":"string"},"label":{"default":null,"type":["string","null"]},"status":{"default":null,"type":["string","null"]},"synopsis":{"default":null,"type":["string","null"]},"target":{"default":null,"description":"Word-count target.","format":"uint32","minimum":0,"type":["integer","null"]}},"required":["item"],"title":"SetMetadataArgs","type":"object"})"},
  };
  for (const auto& c : cases) {
    const ToolDescriptor* tool = find_tool(c.tool);
    // A missing tool ends the test here, before the pointer is used, while a schema mismatch below
    // is recorded and the loop goes on to the next case.
    ASSERT_NE(tool, nullptr) << c.tool;
    EXPECT_EQ(compact(tool->input_schema), c.schema) << c.tool;
  }
  const auto rel = compact(find_tool("set_relationships")->input_schema);
  // These fragments pin the edges of the nested definition: "properties" is its first key, and
  // "type" follows "required" directly, with no "title" between them as there is in the top-level
  // schemas.
  EXPECT_NE(rel.find(R"("RelationshipArg":{"properties":)"), std::string::npos);
  EXPECT_NE(rel.find(R"("required":["target","rel_type"],"type":"object"})"), std::string::npos);
}

TEST(ToolCatalog, a_malformed_resource_is_reported_not_half_read) {
  // Each input holds one entry with its own defect: the kind "write", then a repeated "name" key,
  // then an input_schema that is an array instead of an object.
  EXPECT_FALSE(parse_tool_catalog(R"([{"name":"x","description":"d","kind":"write","input_schema":{}}])"));
  EXPECT_FALSE(parse_tool_catalog(R"([{"name":"x","name":"y","description":"d","kind":"read","input_schema":{}}])"));
  EXPECT_FALSE(parse_tool_catalog(R"([{"name":"x","description":"d","kind":"read","input_schema":[]}])"));
}

}  // namespace
}  // namespace velmora::velmora_mcp
