/*
 * Checks how tags are taken from a document's extra YAML keys, and how project metadata is read
 * from the open project's folder and turned into JSON. The second test walks one binder state
 * through its stages in order: nothing open, open without settings, settings saved, then a
 * poisoned lock.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/project_meta.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;
namespace dio = document_io;

TEST(ProjectMeta, tags_are_the_non_empty_texts_of_the_tags_key) {
  const dio::YamlValue nested(dio::YamlSequence{dio::YamlValue("x")});
  struct Case {
    const char* name;
    std::optional<dio::YamlValue> tags;
    std::vector<std::string> expected;
  };
  // Unsuitable values are skipped, not reported: in the sequence case the empty text, the number
  // and the nested list drop out, and Hero and Villain remain. A tag is seen through on an item
  // but not on the whole value, so the tagged Hero at the top gives nothing.
  const std::vector<Case> cases{
      {"text", dio::YamlValue("Hero"), {"Hero"}},
      {"empty text", dio::YamlValue(""), {}},
      {"sequence",
       dio::YamlValue(dio::YamlSequence{dio::YamlValue("Hero"), dio::YamlValue(""), dio::YamlValue::integer(3), nested,
                                        dio::YamlValue::tagged("!tag", dio::YamlValue("Villain"))}),
       {"Hero", "Villain"}},
      {"number", dio::YamlValue::integer(3), {}},
      {"tagged at the top", dio::YamlValue::tagged("!tag", dio::YamlValue("Hero")), {}},
      {"absent", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::map<std::string, dio::YamlValue> extra;
    if (c.tags) extra["tags"] = *c.tags;
    EXPECT_EQ(tags_from_meta(extra), c.expected) << c.name;
  }
}

TEST(ProjectMeta, reads_both_model_files_and_leaves_absent_optionals_out) {
  util_io::testing::TempDir dir;
  BinderState binder;
  EXPECT_EQ(read_project_meta(binder).error(), no_project_open());

  OpenBinder open;
  open.root = dir.path();
  *binder.project.lock_ignoring_poison() = std::move(open);
  EXPECT_EQ(read_project_meta(binder).error().kind, ErrorKind::io);  // settings.json is required

  auto settings = project_model::new_project_settings("Novel");
  settings.author = "Ana";
  ASSERT_TRUE(project_model::save_settings(dir.path(), settings).has_value());
  auto meta = read_project_meta(binder);  // no project.json: the default layout
  ASSERT_TRUE(meta.has_value()) << meta.error().message;
  const Json json = project_meta_json(*meta);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The vector comparison fixes the key order as well as the set of keys, so an optional written
  // as null would fail here as an extra key.
  EXPECT_EQ(keys, (std::vector<std::string>{"labels", "statuses", "writing_mode", "typography", "default_language",
                                            "identity", "compile_options"}));
  EXPECT_EQ(json["writing_mode"].dump(),
            R"({"distraction_free":false,"focus":false,"focus_unit":"off","typewriter":false,"df_content_width":680})");
  EXPECT_EQ(json["identity"]["name"], "Novel");
  EXPECT_EQ(json["identity"]["author"], "Ana");
  EXPECT_EQ(json["labels"].size(), project_model::default_labels().size());

  // The project is still open at this point; the read reports the poisoned lock instead of using
  // what it holds.
  binder.project.poison_for_test();
  EXPECT_EQ(read_project_meta(binder).error().message, "internal state lock poisoned");
}

}  // namespace
}  // namespace velmora::command_api
