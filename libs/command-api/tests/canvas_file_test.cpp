// The canvas files' text: a new canvas byte for byte, a copy that changes only the header's id
// and name, and the name and kind the header gives.
#include <gtest/gtest.h>

#include "velmora/command-api/canvas_file.hpp"

namespace velmora::command_api {
namespace {

TEST(CanvasFile, a_copy_changes_only_the_header_id_and_name) {
  const std::string original =
      R"({"viewport":{"zoom":1.5,"x":-20,"y":0.000012},"header":{"name":"Map","kind":"timeline","canvasId":"01OLD","extra":[]},)"
      R"("nodes":[{"id":"n1","label":"Caf\u00e9 \"Azul\"","w":120.0,"big":18446744073709551615}]})";
  EXPECT_EQ(canvas_copy_text(original, "01NEW", "Map Copy"),
            "{\n"
            "  \"viewport\": {\n    \"zoom\": 1.5,\n    \"x\": -20,\n    \"y\": 0.000012\n  },\n"
            "  \"header\": {\n    \"name\": \"Map Copy\",\n    \"kind\": \"timeline\",\n    \"canvasId\": \"01NEW\",\n"
            "    \"extra\": []\n  },\n"
            "  \"nodes\": [\n    {\n      \"id\": \"n1\",\n      \"label\": \"Café \\\"Azul\\\"\",\n      \"w\": 120.0,\n"
            "      \"big\": 18446744073709551615\n    }\n  ]\n}");

  // Missing keys are not added; a text the reader refuses is copied as it is.
  EXPECT_EQ(canvas_copy_text(R"({"header":{"kind":"x"}})", "01NEW", "T"), "{\n  \"header\": {\n    \"kind\": \"x\"\n  }\n}");
  // The second text breaks off inside the header, so even a readable name is not replaced unless
  // the whole text parses.
  for (const std::string text : {"not json", "{\"header\": {\"name\": \"a\"", ""}) {
    EXPECT_EQ(canvas_copy_text(text, "01NEW", "T"), text);
  }
}

TEST(CanvasFile, a_new_canvas_is_written_as_before) {
  // The quotes in the name are escaped, and the viewport numbers keep their decimal point: 0.0,
  // not 0.
  EXPECT_EQ(new_canvas_text("01ID", "relationship-map", "Plot \"One\""),
            "{\n  \"header\": {\n    \"canvasId\": \"01ID\",\n    \"kind\": \"relationship-map\",\n"
            "    \"name\": \"Plot \\\"One\\\"\"\n  },\n  \"nodes\": [],\n"
            "  \"viewport\": {\n    \"x\": 0.0,\n    \"y\": 0.0,\n    \"zoom\": 1.0\n  }\n}");
}

TEST(CanvasFile, the_header_gives_a_non_empty_name_and_kind) {
  struct Case {
    std::string text;
    std::optional<std::string> title, kind;
  };
  // A wrong type counts as absent rather than as an error. The array row holds a valid header one
  // level down, which shows that the top level must itself be an object.
  const Case cases[] = {
      {R"({"header":{"name":"Map","kind":"timeline"}})", "Map", "timeline"},
      {R"({"header":{"name":"","kind":""}})", std::nullopt, std::nullopt},
      {R"({"header":{"name":1,"kind":null}})", std::nullopt, std::nullopt},
      {R"({"header":"Map"})", std::nullopt, std::nullopt},
      {R"([{"header":{"name":"Map"}}])", std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canvas_title(c.text), c.title) << c.text;
    EXPECT_EQ(canvas_kind(c.text), c.kind) << c.text;
  }
}

}  // namespace
}  // namespace velmora::command_api
