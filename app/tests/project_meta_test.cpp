/*
 * Sends project metadata to a running app, reads it back, and compares the replies with
 * project.json and settings.json on disk. The fixture creates a project, which also leaves it
 * open, and the get and set commands then work on that project. One request is spread over both
 * files: the layout holds values such as the word target, the settings hold the name, the identity
 * and the backup options. Several tests store the full record first and then send a smaller one,
 * so a value that wrongly survives is seen. Others edit or damage the files between commands,
 * which works because a set reads them from disk again.
 */
#include <gtest/gtest.h>

#include "test_app.hpp"
#include "velmora/app/commands/project_metadata.hpp"
#include "velmora/project-model/layout.hpp"
#include "velmora/project-model/settings.hpp"
#include "velmora/util-io/atomic_write.hpp"
#include "velmora/util-io/file_system.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::testing::read_file;
using util_io::testing::write_file;

// Everything the interface can set, each field away from its default.
const Json kFullMeta = Json::parse(R"({
  "labels": [{"id": "red", "name": "Urgent", "color": "#ff0000"}, {"id": "red", "name": "Again", "color": "#f00"}],
  "statuses": [{"id": "draft", "name": "First draft"}],
  "font": {"family": "Literata", "source": "system"},
  "word_target": 90000,
  "word_deadline": "end of spring",
  "writing_mode": {"distraction_free": true, "focus": true, "focus_unit": "paragraph", "typewriter": true, "df_content_width": 720},
  "typography": {"preset_id": "manuscript", "font_scale": 1.25},
  "default_language": "es",
  "identity": {"name": "The Lighthouse Keeper", "author": "M. Ortega", "subtitle": "A Novel",
               "author_full_name": "María Ortega", "author_sort": "Ortega, María", "publisher": "Faro Press",
               "description": "Storms.", "copyright": "© 2025", "keywords": [" sea ", "sea"], "created": "last winter"},
  "compile_options": {"format_id": "epub", "output_kind": "file", "excluded_statuses": ["todo"],
                      "last_output_path": "/tmp/out.epub", "overrides": {"b": 1, "a": [true]}, "excluded_ulids": ["01J"]}
})");

// TestApp is the base and so is built first; root can therefore use its dir, and is ready when the
// constructor body creates the project there.
struct Meta : TestApp {
  fs::path root = dir / "Lighthouse.velmora";
  Meta() {
    Reply r = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Lighthouse"}});
    // EXPECT rather than ASSERT, because ASSERT returns from the enclosing function and cannot be
    // used in a constructor. A failed creation is reported, but the test goes on.
    EXPECT_TRUE(r.ok) << r.value.dump();
  }
  Reply get() { return call("get_project_meta"); }
  // The command takes one parameter called args, so the fields are wrapped under that key;
  // decoding errors quote the same name.
  Reply set(Json args) { return call("set_project_meta", Json{{"args", std::move(args)}}); }
  std::string project_json() const { return read_file(root / "project.json"); }
  std::string settings_json() const { return read_file(root / "settings.json"); }
};

TEST(ProjectMeta, the_reply_of_get_sets_every_field_back_unchanged) {
  Meta t;
  ASSERT_TRUE(t.set(kFullMeta).ok);
  Reply full = t.get();
  ASSERT_TRUE(full.ok) << full.value.dump();
  // Every field as sent, in the reply's order; free-form overrides come back normalised.
  Json expected = kFullMeta;
  // The overrides were sent as b, a and come back sorted as a, b. The other objects keep the order
  // in which they were sent.
  expected["compile_options"]["overrides"] = Json::parse(R"({"a": [true], "b": 1})");
  EXPECT_EQ(full.value.dump(), expected.dump());

  const std::string layout_before = t.project_json();
  const std::string settings_before = t.settings_json();
  // Sending the reply straight back must leave both files byte for byte the same, so reading and
  // saving without an edit changes nothing.
  ASSERT_TRUE(t.set(full.value).ok);
  EXPECT_EQ(t.project_json(), layout_before);
  EXPECT_EQ(t.settings_json(), settings_before);

  // A project without a font, target or deadline sends none and keeps none.
  Json bare = full.value;
  // Two ways to clear a value are covered: font and word_target by leaving the key out,
  // word_deadline by sending null. In the reply all three keys are absent.
  bare.erase("font");
  bare.erase("word_target");
  bare["word_deadline"] = nullptr;
  ASSERT_TRUE(t.set(bare).ok);
  Reply again = t.get();
  EXPECT_FALSE(again.value.contains("font"));
  EXPECT_FALSE(again.value.contains("word_target"));
  EXPECT_FALSE(again.value.contains("word_deadline"));
  ASSERT_TRUE(t.set(again.value).ok);
  EXPECT_EQ(t.get().value.dump(), again.value.dump());
}

TEST(ProjectMeta, only_the_metadata_fields_are_replaced) {
  Meta t;
  auto layout = project_model::load_layout(t.root);
  ASSERT_TRUE(layout);
  // The node goes straight to disk, behind the app's back. If set wrote a layout built from its
  // arguments or from an older copy, the chapter would be lost from the binder.
  layout->nodes.push_back(project_model::ProjectNode{"01JNODE", project_model::NodeKind::document, "Chapter One.md", {}, std::nullopt});
  ASSERT_TRUE(project_model::save_layout(t.root, *layout));
  auto settings = project_model::load_settings(t.root);
  // 45 differs from the default of 30, so settings rebuilt from defaults would be noticed.
  settings->backup_interval_mins = 45;
  settings->backup_dir = "/backups";
  ASSERT_TRUE(project_model::save_settings(t.root, *settings));

  ASSERT_TRUE(t.set(kFullMeta).ok);
  auto after = project_model::load_layout(t.root);
  EXPECT_EQ(after->nodes, layout->nodes);
  EXPECT_EQ(after->version, layout->version);
  // The revision stays as it was too: saving metadata does not advance it.
  EXPECT_EQ(after->rev, layout->rev);
  auto settings_after = project_model::load_settings(t.root);
  EXPECT_EQ(settings_after->backup_interval_mins, 45u);
  EXPECT_EQ(settings_after->backup_dir, "/backups");
  EXPECT_EQ(settings_after->version, settings->version);
  // Keywords are stored as typed, neither trimmed nor merged, so " sea " and "sea" remain two
  // entries.
  EXPECT_EQ(settings_after->keywords, (std::vector<std::string>{" sea ", "sea"}));
}

TEST(ProjectMeta, missing_keys_take_their_defaults) {
  struct Case {
    std::string args;
    std::string path;  // JSON pointer into the get reply
    Json expected;     // null: the key is left out of the reply
  };
  // A missing object and an empty one do not give the same defaults: without writing_mode the
  // df_content_width is 0, but with an empty writing_mode it is 680. Both are pinned because a
  // shared default would change one of them.
  const Case cases[] = {
      {R"({"labels": [], "statuses": []})", "/writing_mode",
       Json::parse(R"({"distraction_free": false, "focus": false, "focus_unit": "off", "typewriter": false, "df_content_width": 0})")},
      {R"({"labels": [], "statuses": [], "writing_mode": {}})", "/writing_mode/df_content_width", 680},
      {R"({"labels": [], "statuses": [], "writing_mode": {"focus": true}})", "/writing_mode/focus_unit", "off"},
      {R"({"labels": [], "statuses": []})", "/typography", Json::parse(R"({"preset_id": "", "font_scale": 1.0})")},
      {R"({"labels": [], "statuses": [], "typography": {"preset_id": "x"}})", "/typography/font_scale", 1.0},
      {R"({"labels": [], "statuses": []})", "/default_language", "en"},
      {R"({"labels": [], "statuses": []})", "/compile_options",
       Json::parse(R"({"format_id": "", "output_kind": "", "excluded_statuses": [], "last_output_path": "", "overrides": null, "excluded_ulids": []})")},
      {R"({"labels": [], "statuses": [], "compile_options": {"overrides": null}})", "/compile_options/overrides", nullptr},
      {R"({"labels": [], "statuses": [], "font": null, "word_target": null})", "/font", nullptr},
      {R"({"labels": [], "statuses": [], "word_target": null})", "/word_target", nullptr},
      {R"({"labels": [], "statuses": [], "unknown": {"anything": [1]}})", "/labels", Json::array()},
  };
  for (const auto& c : cases) {
    Meta t;
    // The full record is stored first, so a default has to replace a real value: the width must go
    // from 720 to 0 or 680. A set that merged into the stored metadata would leave 720 and fail.
    ASSERT_TRUE(t.set(kFullMeta).ok);
    Reply set = t.set(Json::parse(c.args));
    ASSERT_TRUE(set.ok) << c.args << " " << set.value.dump();
    EXPECT_EQ(set.value, Json(nullptr));
    Reply r = t.get();
    const Json::json_pointer at(c.path);
    // A null expectation normally means that the key must be absent. The overrides are the
    // exception: their key stays in the reply with the value null, so that case has to take the
    // other branch.
    if (c.expected.is_null() && c.path != "/compile_options/overrides") {
      EXPECT_FALSE(r.value.contains(at)) << c.args;
    } else {
      ASSERT_TRUE(r.value.contains(at)) << c.args;
      // Compared as text because the JSON library treats 1 and 1.0 as equal numbers; the dump
      // tells them apart and also fixes the key order.
      EXPECT_EQ(r.value[at].dump(), c.expected.dump()) << c.args;
    }
  }
}

TEST(ProjectMeta, an_empty_name_keeps_the_stored_one_while_other_identity_fields_clear) {
  Meta t;
  ASSERT_TRUE(t.set(kFullMeta).ok);
  // Identity is replaced as a whole: the empty author is stored as empty, and the publisher and
  // keywords, which are not sent, are cleared. The name alone resists, so a project cannot lose
  // its name this way.
  ASSERT_TRUE(t.set(Json::parse(R"({"labels": [], "statuses": [], "identity": {"name": "", "author": ""}})")).ok);
  auto settings = project_model::load_settings(t.root);
  EXPECT_EQ(settings->name, "The Lighthouse Keeper");
  EXPECT_EQ(settings->author, "");
  EXPECT_EQ(settings->publisher, "");
  EXPECT_TRUE(settings->keywords.empty());
  EXPECT_EQ(settings->default_language, "en");
}

TEST(ProjectMeta, undecodable_arguments_are_refused_before_anything_is_touched) {
  struct Case {
    Json args;
    std::string reason;
  };
  // Null is not accepted everywhere: font, word_target and word_deadline take it as "none", while
  // writing_mode, labels and default_language refuse it and must be left out or filled in. A
  // target of -1 is refused by range instead of wrapping round to 4294967295.
  const Case cases[] = {
      {Json::parse(R"({"statuses": []})"), "missing field `labels`"},
      {Json::parse(R"({"labels": []})"), "missing field `statuses`"},
      {Json::parse(R"({"labels": [], "statuses": [], "typography": {}})"), "missing field `preset_id`"},
      {Json::parse(R"({"labels": [{"id": "a", "name": "b"}], "statuses": []})"), "missing field `color`"},
      {Json::parse(R"({"labels": [], "statuses": [], "writing_mode": {"focus_unit": "word"}})"),
       "unknown variant `word`, expected one of `off`, `sentence`, `paragraph`"},
      {Json::parse(R"({"labels": [], "statuses": [], "font": {"family": "x", "source": "web"}})"),
       "unknown variant `web`, expected one of `bundled`, `system`, `stack`"},
      {Json::parse(R"({"labels": [], "statuses": [], "writing_mode": null})"),
       "invalid type: null, expected struct WritingModeDto"},
      {Json::parse(R"({"labels": null, "statuses": []})"), "invalid type: null, expected a sequence"},
      {Json::parse(R"({"labels": [], "statuses": [], "default_language": null})"), "invalid type: null, expected a string"},
      {Json::parse(R"({"labels": [], "statuses": [], "word_target": -1})"), "invalid value: integer `-1`, expected u32"},
      {Json::parse(R"({"labels": [], "statuses": [], "identity": {"keywords": [null]}})"),
       "invalid type: null, expected a string"},
      {Json::parse(R"([])"), "invalid type: sequence, expected struct SetProjectMetaArgs"},
  };
  for (const auto& c : cases) {
    Meta t;
    const std::string layout = t.project_json();
    const std::string settings = t.settings_json();
    Reply r = t.set(c.args);
    ASSERT_FALSE(r.ok);
    // A decoding failure is a plain string, unlike the kind and message object of errors raised
    // once the command runs. Callers have to handle both shapes.
    EXPECT_EQ(r.value, Json("invalid args `args` for command `set_project_meta`: " + c.reason)) << c.args.dump();
    EXPECT_EQ(t.project_json(), layout);
    EXPECT_EQ(t.settings_json(), settings);
  }
  Meta t;
  // Here the args key itself is missing. The reply is again a plain string, but its wording is not
  // fixed by the test.
  Reply missing = t.call("set_project_meta", Json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.value.is_string());
}

// The command's transport hands the body parsed JSON; the reader itself refuses a repeated key
// wherever it appears.
TEST(ProjectMeta, a_repeated_key_is_refused_by_the_reader) {
  // Kept as raw text because Json::parse would fold a repeated key into one entry and the
  // duplicate would be gone before the reader saw it. One text repeats a key at the top level, the
  // other inside identity.
  const char* texts[] = {
      R"({"labels": [], "labels": [], "statuses": []})",
      R"({"labels": [], "statuses": [], "identity": {"name": "a", "name": "b"}})",
  };
  for (const char* text : texts) {
    auto value = util_io::json::parse(text);
    // Parsing succeeds even with the repeated key; it is the decoding step that refuses it.
    ASSERT_TRUE(value);
    auto decoded = decode_set_project_meta_args(*value);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().description.rfind("duplicate field `", 0), 0u) << text;
  }
}

TEST(ProjectMeta, both_commands_need_an_open_project) {
  TestApp t;
  // The set call carries valid arguments, so the lack of an open project is what makes it fail.
  for (Reply r : {t.call("get_project_meta"), t.call("set_project_meta", Json{{"args", kFullMeta}})}) {
    EXPECT_EQ(r.value.dump(), R"({"kind":"internal","message":"No project open"})");
  }
}

// An unreadable model file is reported, never replaced: a default record would lose the
// writer's binder, name and identity.
TEST(ProjectMeta, unreadable_model_files_are_refused_not_overwritten) {
  for (const char* broken : {"project.json", "settings.json"}) {
    Meta t;
    // One file is broken at a time while the other stays valid, so the set has to cope with a
    // failure in either.
    write_file(t.root / broken, "{ \"nodes\": [ truncated");
    const std::string layout = t.project_json();
    const std::string settings = t.settings_json();
    Reply r = t.set(kFullMeta);
    ASSERT_FALSE(r.ok) << broken;
    EXPECT_EQ(r.value["kind"], "io");
    const std::string message = r.value["message"];
    EXPECT_EQ(message.rfind("JSON error in " + (t.root / broken).string() + ": ", 0), 0u) << message;
    // With settings.json broken, project.json must still be untouched. That holds only if both
    // files are read before the first one is written.
    EXPECT_EQ(t.project_json(), layout);
    EXPECT_EQ(t.settings_json(), settings);
  }
}

TEST(ProjectMeta, a_missing_settings_file_starts_from_a_fresh_record) {
  Meta t;
  fs::remove(t.root / "settings.json");
  ASSERT_TRUE(t.set(Json::parse(R"({"labels": [], "statuses": [], "identity": {"author": "K. Lind"}})")).ok);
  auto settings = project_model::load_settings(t.root);
  ASSERT_TRUE(settings);
  // The fresh record takes its name from the folder, extension included, not the "Lighthouse"
  // given at creation, which was lost with the removed file.
  EXPECT_EQ(settings->name, "Lighthouse.velmora");
  EXPECT_EQ(settings->author, "K. Lind");
  EXPECT_TRUE(settings->backup_enabled);
  EXPECT_EQ(settings->backup_interval_mins, 30u);
}

// Refuses to open a file and notes the path it was asked for. Handed to write_atomic, it reveals
// the temporary name that would have been used, without creating it.
class RecordingOpen : public util_io::PosixFileSystem {
 public:
  std::expected<int, std::error_code> open(const fs::path& path) override {
    opened = path;
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  fs::path opened;
};

TEST(ProjectMeta, a_settings_write_failure_keeps_the_new_layout_and_reports_io) {
  Meta t;
  // The next temporary names of settings.json are taken by folders, so only its write fails.
  RecordingOpen probe;
  ASSERT_FALSE(util_io::write_atomic(t.dir / "probe", "", probe));
  const std::string name = probe.opened.filename().string();
  // The temporary name ends in a dot and a counter. If the probe got a name ending in .41, next is
  // 42 and the loop below blocks 42 to 57.
  const std::uint64_t next = std::stoull(name.substr(name.rfind('.') + 1)) + 1;
  // Sixteen names are taken, not one, because other writes may use up numbers first, such as that
  // of project.json in the same command. Only names for settings.json are blocked, so the layout
  // can still be written.
  for (std::uint64_t n = next; n < next + 16; ++n) {
    fs::create_directories(util_io::temporary_path_for(t.root / "settings.json", n));
  }
  const std::string settings = t.settings_json();
  Reply r = t.set(kFullMeta);
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.value["kind"], "io");
  // Opening a folder for writing fails with the system's "Is a directory", and the reply passes
  // that text on.
  EXPECT_NE(r.value["message"].get<std::string>().find("Is a directory"), std::string::npos) << r.value.dump();
  EXPECT_EQ(t.settings_json(), settings);
  // The layout is written before the settings and is not rolled back, so after this failure the
  // new target of 90000 stands beside the old settings.
  EXPECT_EQ(project_model::load_layout(t.root)->word_target, std::optional<std::uint32_t>(90000));
}

}  // namespace
}  // namespace velmora::app
