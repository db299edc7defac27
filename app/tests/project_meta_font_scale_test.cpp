// get_project_meta writes the font scale, a 32-bit float, in its shortest form, as project.json
// does: 0.9, not the 0.8999999761581421 of the widened double.
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

TEST(ProjectMetaFontScale, the_reply_writes_the_scale_as_the_project_file_does) {
  testing::TestApp t;
  const auto root = t.dir.path() / "Novel.velmora";
  ASSERT_TRUE(t.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}}).ok);
  for (const char* scale : {"0.9", "1.1", "0.85", "1.0", "1.25"}) {
    Json args = Json::parse(std::string(R"({"args":{"labels":[],"statuses":[],"typography":{"preset_id":"p","font_scale":)") +
                            scale + "}}}");
    Reply set = t.call("set_project_meta", args);
    ASSERT_TRUE(set.ok) << set.value.dump();
    Reply got = t.call("get_project_meta");
    ASSERT_TRUE(got.ok) << got.value.dump();
    EXPECT_EQ(got.value["typography"].dump(), std::string(R"({"preset_id":"p","font_scale":)") + scale + "}");
    if (std::string_view(scale) == "1.0") continue;  // the file leaves the default scale out
    const std::string file = util_io::testing::read_file(root / "project.json");
    EXPECT_NE(file.find(std::string("\"font_scale\": ") + scale), std::string::npos) << scale;
  }
}

}  // namespace
}  // namespace velmora::app
