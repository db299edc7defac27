/*
 * Pins the exact bytes of project.json and the wording of its read and save errors. The file tests
 * go through text alone, with parse_project_layout and write_project_layout_json, through a
 * temporary folder with save_layout and load_layout, or through both. Small builders make the
 * input and cut out the part of the output under test, so a table row states little more than what
 * differs. Since output is compared byte by byte, a change of indent, key order or number format
 * fails here. The last two tests leave files aside and check the listing of node ids and the
 * default check for compile options.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmora/project-model/layout.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::project_model {
namespace {

using util_io::testing::read_file;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// The lists a default layout is written with, from the two-space indent of labels to the closing
// bracket of statuses, with no comma or newline after it. default_bytes adds the braces and the
// leading keys, and tail_after_statuses relies on Done being the last status, so a change here has
// to be matched there.
constexpr std::string_view kLabelsAndStatuses = R"(  "labels": [
    {
      "id": "red",
      "name": "Red",
      "color": "#e74c3c"
    },
    {
      "id": "orange",
      "name": "Orange",
      "color": "#e67e22"
    },
    {
      "id": "yellow",
      "name": "Yellow",
      "color": "#f1c40f"
    },
    {
      "id": "green",
      "name": "Green",
      "color": "#2ecc71"
    },
    {
      "id": "blue",
      "name": "Blue",
      "color": "#3498db"
    },
    {
      "id": "purple",
      "name": "Purple",
      "color": "#9b59b6"
    }
  ],
  "statuses": [
    {
      "id": "outline",
      "name": "Outline"
    },
    {
      "id": "draft",
      "name": "Draft"
    },
    {
      "id": "revised",
      "name": "Revised"
    },
    {
      "id": "done",
      "name": "Done"
    }
  ])";

// There is no newline after the closing brace, and a writer that added one would fail the
// comparison.
std::string default_bytes() {
  return "{\n  \"version\": 1,\n  \"nodes\": [],\n" + std::string(kLabelsAndStatuses) + "\n}";
}

// The layout read from `text`, written back.
std::string rewritten(std::string_view text) {
  // error() is reached only when the check fails, because gtest evaluates the streamed message on
  // that path alone.
  auto layout = parse_project_layout(text);
  EXPECT_TRUE(layout) << layout.error().message();
  // EXPECT records the failure and carries on, and ASSERT cannot be used in a function that
  // returns a value. This return keeps a layout that holds an error from being dereferenced below.
  if (!layout) return {};
  std::string out;
  EXPECT_TRUE(write_project_layout_json(*layout, out));
  return out;
}

// Minimal layout text with `extra` members after version and nodes.
std::string with(std::string_view extra) {
  // The extra text must be empty or begin with a comma, as it is pasted straight after the node
  // list. The fixed part before it is 26 characters long, which is where the columns in the error
  // table come from: with a labels member set to null, the last letter of null is character 42.
  return "{\"version\": 1, \"nodes\": []" + std::string(extra) + "}";
}

// The members written after the labels and statuses (the part the omission rules decide).
std::string tail_after_statuses(const std::string& written) {
  // Works only while the statuses are the default ones, since it looks for the end of the Done
  // entry together with the closing list bracket. A layout with nothing more to write leaves a
  // newline and the closing brace. If the entry is not found, the marker text returned below
  // matches no expected tail, so the case fails visibly.
  const std::string statuses_end = "\"name\": \"Done\"\n    }\n  ]";
  auto at = written.find(statuses_end);
  if (at == std::string::npos) return "(no statuses)";
  return written.substr(at + statuses_end.size());
}

TEST(LayoutFile, missing_file_loads_the_default_layout_and_saves_only_the_four_keys) {
  TempDir dir;
  // The folder is empty at this point. A missing project.json is a normal start and yields the
  // defaults, whereas a missing settings.json is an I/O error.
  auto layout = load_layout(dir.path());
  ASSERT_TRUE(layout);
  EXPECT_EQ(*layout, default_layout());
  // Loading must not create the file as a side effect; it first appears with the save below.
  EXPECT_FALSE(std::filesystem::exists(dir / "project.json"));

  ASSERT_TRUE(save_layout(dir.path(), *layout));
  EXPECT_EQ(read_file(dir / "project.json"), default_bytes());
}

// Each input is read and written back, and the text after the statuses shows which optional
// members survived. Inside writing_mode, members equal to their defaults are dropped one by one.
// Typography is dropped or written as a pair: a font_scale of 1.5 brings the default preset_id
// along. An optional number counts as set even at zero, so word_target 0 is written while null is
// not.
TEST(LayoutFile, omission_rules_decide_what_is_written) {
  struct Case {
    const char* name;
    std::string input;
    std::string tail;  // what follows the statuses in the written file
  };
  // A font_scale of 1e39 is held at the largest float, 3.4028235e38, and a whole scale of 2 is
  // written as 2.0. In rev, B comes before a because byte 0x42 sorts below 0x61, and the repeated
  // b keeps 3, not 2. 18446744073709551615 is the top of the u64 range and must come through digit
  // for digit. Compile options follow a fixed order whatever the input order; keys in overrides
  // are sorted, also in an object inside an array, while duplicates in excluded_statuses stay.
  const Case cases[] = {
      {"only version and nodes", with(""), "\n}"},
      {"null font is absent", with(R"(, "font": null, "word_target": null, "word_deadline": null)"), "\n}"},
      {"writing mode all defaults", with(R"(, "writing_mode": {})"), "\n}"},
      {"explicit defaults", with(R"(, "writing_mode": {"df_content_width": 680, "focus_unit": "off", "focus": false})"), "\n}"},
      {"typography default preset", with(R"(, "typography": {"preset_id": "block"})"), "\n}"},
      {"typography scale 1", with(R"(, "typography": {"preset_id": "block", "font_scale": 1})"), "\n}"},
      {"null overrides", with(R"(, "compile_options": {"overrides": null})"), "\n}"},
      {"empty compile lists", with(R"(, "compile_options": {"excluded_statuses": [], "format_id": ""})"), "\n}"},
      {"unknown keys dropped", with(R"(, "theme": {"dark": [1, 2]}, "Version": "x")"), "\n}"},
      {"empty rev", with(R"(, "rev": {})"), "\n}"},
      {"word target zero", with(R"(, "word_target": 0, "word_deadline": "2025-01-01")"),
       ",\n  \"word_target\": 0,\n  \"word_deadline\": \"2025-01-01\"\n}"},
      {"font", with(R"(, "font": {"source": "system", "family": "Iowan"})"),
       ",\n  \"font\": {\n    \"family\": \"Iowan\",\n    \"source\": \"system\"\n  }\n}"},
      {"writing mode differing members only",
       with(R"(, "writing_mode": {"typewriter": true, "focus_unit": "sentence", "df_content_width": 680})"),
       ",\n  \"writing_mode\": {\n    \"focus_unit\": \"sentence\",\n    \"typewriter\": true\n  }\n}"},
      {"width alone", with(R"(, "writing_mode": {"df_content_width": 0})"),
       ",\n  \"writing_mode\": {\n    \"df_content_width\": 0\n  }\n}"},
      {"typography scale", with(R"(, "typography": {"preset_id": "block", "font_scale": 1.5})"),
       ",\n  \"typography\": {\n    \"preset_id\": \"block\",\n    \"font_scale\": 1.5\n  }\n}"},
      {"typography preset", with(R"(, "typography": {"font_scale": 0.9, "preset_id": "manuscript"})"),
       ",\n  \"typography\": {\n    \"preset_id\": \"manuscript\",\n    \"font_scale\": 0.9\n  }\n}"},
      {"typography scale beyond the float range",
       with(R"(, "typography": {"preset_id": "block", "font_scale": 1e39})"),
       ",\n  \"typography\": {\n    \"preset_id\": \"block\",\n    \"font_scale\": 3.4028235e38\n  }\n}"},
      {"typography whole scale", with(R"(, "typography": {"preset_id": "x", "font_scale": 2})"),
       ",\n  \"typography\": {\n    \"preset_id\": \"x\",\n    \"font_scale\": 2.0\n  }\n}"},
      {"rev duplicates keep the last, written in byte order", with(R"(, "rev": {"b": 2, "a": 1, "b": 3, "B": 18446744073709551615})"),
       ",\n  \"rev\": {\n    \"B\": 18446744073709551615,\n    \"a\": 1,\n    \"b\": 3\n  }\n}"},
      {"compile options in declaration order with overrides sorted",
       with(R"(, "compile_options": {"excluded_ulids": ["U1"], "overrides": {"z": {"b": 1, "a": [{"y": 1, "x": 2}]}, "m": 1.0, "z": {"c": null}, "a": "\u00e9"},
               "last_output_path": "/out/book.epub", "excluded_statuses": ["draft", "draft"], "output_kind": "epub", "format_id": "std"})"),
       ",\n  \"compile_options\": {\n"
       "    \"format_id\": \"std\",\n"
       "    \"output_kind\": \"epub\",\n"
       "    \"excluded_statuses\": [\n      \"draft\",\n      \"draft\"\n    ],\n"
       "    \"last_output_path\": \"/out/book.epub\",\n"
       "    \"overrides\": {\n      \"a\": \"\xc3\xa9\",\n      \"m\": 1.0,\n      \"z\": {\n        \"c\": null\n      }\n    },\n"
       "    \"excluded_ulids\": [\n      \"U1\"\n    ]\n  }\n}"},
      {"scalar overrides", with(R"(, "compile_options": {"overrides": [3, {"b": 0, "a": -1}]})"),
       ",\n  \"compile_options\": {\n    \"overrides\": [\n      3,\n      {\n        \"a\": -1,\n        \"b\": 0\n      }\n    ]\n  }\n}"},
  };
  for (const Case& c : cases) {
    const std::string out = rewritten(c.input);
    EXPECT_EQ(tail_after_statuses(out), c.tail) << c.name;
    // The prefix is 33 characters long, from the opening brace through the newline after the nodes
    // line. Comparing it shows that the optional members leave the head of the file alone.
    EXPECT_EQ(out.substr(0, 33), "{\n  \"version\": 1,\n  \"nodes\": [],\n") << c.name;
  }
}

TEST(LayoutFile, lists_read_as_given_and_defaults_apply_only_when_missing) {
  // Empty lists have to stay empty. If the reader took them for missing, a project whose labels
  // had all been removed would get the six default ones back on the next load.
  auto empty_lists = parse_project_layout(with(R"(, "labels": [], "statuses": [])"));
  ASSERT_TRUE(empty_lists);
  EXPECT_TRUE(empty_lists->labels.empty());
  EXPECT_TRUE(empty_lists->statuses.empty());
  std::string out;
  ASSERT_TRUE(write_project_layout_json(*empty_lists, out));
  // The writer's half of the same rule: empty labels and statuses are still written, because
  // leaving the keys out would make the next read fill in the defaults.
  EXPECT_EQ(out, "{\n  \"version\": 1,\n  \"nodes\": [],\n  \"labels\": [],\n  \"statuses\": []\n}");

  // A null section_type reads as absent. That leniency belongs to the member, not to nodes in
  // general: the error table below has null refused for children and for ulid.
  auto null_section = parse_project_layout(
      R"({"version": 1, "nodes": [{"ulid": "A", "kind": "document", "path": "a.md", "section_type": null, "children": []}]})");
  ASSERT_TRUE(null_section) << null_section.error().message();
  EXPECT_EQ(null_section->nodes.at(0).section_type, std::nullopt);

  // Keys may come in either order, and version 7 is kept as read, so the reader does not insist on
  // the version 1 that a default layout carries.
  auto missing = parse_project_layout(R"({"nodes": [], "version": 7})");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->version, 7u);
  EXPECT_EQ(missing->labels, default_labels());
  EXPECT_EQ(missing->statuses, default_statuses());
}

TEST(LayoutFile, full_layout_is_written_byte_for_byte_and_reads_back_equal) {
  ProjectLayout layout = default_layout();
  layout.version = 3;
  // The quote and the tab have to be escaped in the output, whereas the accented letters and the
  // slash in the status name below go out unchanged.
  layout.labels = {{"l\"1", "Tab\there", "#000000"}};
  layout.statuses = {{"s", "Ünïcode/é"}};
  // Members are filled by position: ulid, kind, path, children, section_type. The children must be
  // added before chapter goes into layout.nodes, which takes a copy that later additions would not
  // reach.
  ProjectNode chapter{"01A", NodeKind::folder, "Manuscript/Chapter 1", {}, std::nullopt};
  chapter.children.push_back({"01B", NodeKind::document, "Manuscript/Chapter 1/Scene.md", {}, "scene"});
  chapter.children.push_back({"01C", NodeKind::canvas, "Manuscript/Chapter 1/Board.canvas", {}, std::nullopt});
  layout.nodes = {chapter, {"01D", NodeKind::image, "Research/map.png", {}, std::nullopt}};
  // The largest value that fits in 32 bits. One more, 4294967296, is refused by the reader in the
  // error table below.
  layout.word_target = 4294967295u;
  layout.rev = {{"K7ABCDEF", 12}};
  // Nodes without children are written without a children key, and section_type appears just on
  // the scene that has one. Both omissions must read back as empty for the comparison at the end
  // of the test to hold.
  const std::string expected =
      "{\n"
      "  \"version\": 3,\n"
      "  \"nodes\": [\n"
      "    {\n"
      "      \"ulid\": \"01A\",\n"
      "      \"kind\": \"folder\",\n"
      "      \"path\": \"Manuscript/Chapter 1\",\n"
      "      \"children\": [\n"
      "        {\n"
      "          \"ulid\": \"01B\",\n"
      "          \"kind\": \"document\",\n"
      "          \"path\": \"Manuscript/Chapter 1/Scene.md\",\n"
      "          \"section_type\": \"scene\"\n"
      "        },\n"
      "        {\n"
      "          \"ulid\": \"01C\",\n"
      "          \"kind\": \"canvas\",\n"
      "          \"path\": \"Manuscript/Chapter 1/Board.canvas\"\n"
      "        }\n"
      "      ]\n"
      "    },\n"
      "    {\n"
      "      \"ulid\": \"01D\",\n"
      "      \"kind\": \"image\",\n"
      "      \"path\": \"Research/map.png\"\n"
      "    }\n"
      "  ],\n"
      "  \"labels\": [\n"
      "    {\n"
      "      \"id\": \"l\\\"1\",\n"
      "      \"name\": \"Tab\\there\",\n"
      "      \"color\": \"#000000\"\n"
      "    }\n"
      "  ],\n"
      "  \"statuses\": [\n"
      "    {\n"
      "      \"id\": \"s\",\n"
      "      \"name\": \"Ünïcode/é\"\n"
      "    }\n"
      "  ],\n"
      "  \"word_target\": 4294967295,\n"
      "  \"rev\": {\n"
      "    \"K7ABCDEF\": 12\n"
      "  }\n"
      "}";
  TempDir dir;
  ASSERT_TRUE(save_layout(dir.path(), layout));
  EXPECT_EQ(read_file(dir / "project.json"), expected);

  // The writer appends to the string it is given, so a caller that reuses a buffer has to clear it
  // first.
  std::string appended = "prefix";
  ASSERT_TRUE(write_project_layout_json(layout, appended));
  EXPECT_EQ(appended, "prefix" + expected);

  auto back = load_layout(dir.path());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, layout);
}

TEST(LayoutFile, malformed_files_fail_with_the_path_and_the_readers_description) {
  struct Case {
    std::string input;
    std::string fault;  // after "JSON error in <path>: "
  };
  // A wrong scalar is reported at its last character. A missing field is noticed at the closing
  // brace, so an object of 14 characters without nodes fails at column 14. A repeated key fails at
  // the end of the key, column 24 in the version case, before its second value is read. 4294967296
  // is still an integer, just out of range for u32, while 18446744073709551616 is past u64 and is
  // therefore reported as a floating point number. A leading byte order mark is not skipped.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" + with(""), "expected value at line 1 column 1"},
      {R"({"version": 1})", "missing field `nodes` at line 1 column 14"},
      {R"({"nodes": []})", "missing field `version` at line 1 column 13"},
      {R"({"version": 1, "version": 1, "nodes": []})", "duplicate field `version` at line 1 column 24"},
      {with("") + " x", "trailing characters at line 1 column 29"},
      {with(R"(, "labels": null)"), "invalid type: null, expected a sequence at line 1 column 42"},
      {with(R"(, "writing_mode": null)"), "invalid type: null, expected struct WritingMode at line 1 column 48"},
      {with(R"(, "rev": null)"), "invalid type: null, expected a map at line 1 column 39"},
      {with(R"(, "rev": {"a": -1})"), "invalid value: integer `-1`, expected u64 at line 1 column 43"},
      {with(R"(, "rev": {"a": 18446744073709551616})"), "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 61"},
      {with(R"(, "word_target": -1)"), "invalid value: integer `-1`, expected u32 at line 1 column 45"},
      {with(R"(, "word_target": 1.5)"), "invalid type: floating point `1.5`, expected u32 at line 1 column 46"},
      {with(R"(, "word_target": 4294967296)"), "invalid value: integer `4294967296`, expected u32 at line 1 column 53"},
      {with(R"(, "font": {"family": "X"})"), "missing field `source` at line 1 column 51"},
      {with(R"(, "font": {"family": "X", "source": "web"})"),
       "unknown variant `web`, expected one of `bundled`, `system`, `stack` at line 1 column 67"},
      {with(R"(, "typography": {"font_scale": 1.5})"), "missing field `preset_id` at line 1 column 61"},
      {with(R"(, "writing_mode": {"focus_unit": "word"})"),
       "unknown variant `word`, expected one of `off`, `sentence`, `paragraph` at line 1 column 65"},
      {with(R"(, "writing_mode": {"focus": 1})"), "invalid type: integer `1`, expected a boolean at line 1 column 55"},
      {R"({"version": 1, "nodes": [{"ulid": "A", "kind": "Document", "path": "a.md"}]})",
       "unknown variant `Document`, expected one of `document`, `folder`, `canvas`, `image` at line 1 column 57"},
      {R"({"version": 1, "nodes": [{"ulid": "A", "path": "a.md"}]})", "missing field `kind` at line 1 column 54"},
      {R"({"version": 1, "nodes": [{"ulid": "A", "kind": "folder", "path": "a", "children": null}]})",
       "invalid type: null, expected a sequence at line 1 column 86"},
      {R"({"version": 1, "nodes": [{"ulid": null, "kind": "folder", "path": "a"}]})",
       "invalid type: null, expected a string at line 1 column 38"},
      {R"({"version": 1, "nodes": ["A"]})", "invalid type: string \"A\", expected struct ProjectNode at line 1 column 28"},
      {R"({"version": "1", "nodes": []})", "invalid type: string \"1\", expected u32 at line 1 column 15"},
      {R"([1, []])", "invalid type: sequence, expected struct ProjectLayout at line 1 column 0"},
      {with(R"(, "compile_options": {"excluded_ulids": [1]})"),
       "invalid type: integer `1`, expected a string at line 1 column 68"},
  };
  TempDir dir;
  const std::string path = (dir / "project.json").string();
  for (const Case& c : cases) {
    // Each row replaces the same file, so the path in the expected message stays fixed while the
    // fault changes.
    write_file(dir / "project.json", c.input);
    auto layout = load_layout(dir.path());
    // ASSERT ends the test at the first input that is wrongly accepted, because the error read
    // below exists only after a failed load.
    ASSERT_FALSE(layout) << c.input;
    EXPECT_EQ(layout.error().kind, LayoutError::Kind::Json);
    EXPECT_EQ(layout.error().message(), "JSON error in " + path + ": " + c.fault) << c.input;
    // The text-only reader gives the same fault without the path.
    EXPECT_EQ(parse_project_layout(c.input).error().message(), c.fault);
  }
}

// A chain of folders `depth` levels deep.
ProjectLayout nested(std::size_t depth) {
  ProjectLayout layout = default_layout();
  ProjectNode node{"N" + std::to_string(depth), NodeKind::document, "leaf.md", {}, std::nullopt};
  // The depth counts nodes, with a document as the innermost one: depth 3 gives folder N1 holding
  // folder N2 holding document N3. It must be at least 1, because depth - 1 is unsigned and would
  // wrap at zero.
  for (std::size_t level = depth - 1; level > 0; --level) {
    ProjectNode parent{"N" + std::to_string(level), NodeKind::folder, "f", {}, std::nullopt};
    // The chain grows from the inside out. The node moves into its new parent, and the parent then
    // takes its place for the next round.
    parent.children.push_back(std::move(node));
    node = std::move(parent);
  }
  layout.nodes.push_back(std::move(node));
  return layout;
}

// Text counterpart of nested, needed for depths that save_layout refuses to write. It opens depth
// - 1 folders, puts one document inside, closes each folder, and lastly closes the node list and
// the root object. At depth 2 that is one folder around one document.
std::string nested_text(std::size_t depth) {
  std::string text = R"({"version": 1, "nodes": [)";
  for (std::size_t i = 1; i < depth; ++i) text += R"({"ulid": "x", "kind": "folder", "path": "f", "children": [)";
  text += R"({"ulid": "x", "kind": "document", "path": "d"})";
  for (std::size_t i = 1; i < depth; ++i) text += "]}";
  return text + "]}";
}

// Each folder level opens two brackets, its object and its children list. With the root object,
// the nodes list and the innermost document, depth d has 2d + 1 open at once: 127 at 63 levels and
// 129 at 64. The reader's recursion limit falls between the two, and the limit in save_layout has
// to agree with it.
TEST(LayoutFile, binder_63_levels_deep_reads_back_and_64_does_not) {
  TempDir dir;
  ASSERT_TRUE(save_layout(dir.path(), nested(63)));
  auto back = load_layout(dir.path());
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, nested(63));

  auto deep = parse_project_layout(nested_text(64));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().description, "recursion limit exceeded");
  // The same builder one level shallower shows that the depth caused the failure above, not a slip
  // in the generated text.
  EXPECT_TRUE(parse_project_layout(nested_text(63)));

  // Saving what could not be read back is refused, leaving the readable file in place.
  auto refused = save_layout(dir.path(), nested(64));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, LayoutError::Kind::Json);
  EXPECT_EQ(refused.error().message(), "JSON error in " + (dir / "project.json").string() +
                                           ": binder nested deeper than 63 levels cannot be read back");
  // The folder still holds the 63-level layout from the first save. Had the refused save truncated
  // or replaced it with the deeper one, this load would fail.
  EXPECT_TRUE(load_layout(dir.path()));
}

TEST(LayoutFile, unreadable_file_and_failed_save_are_io_errors) {
  TempDir dir;
  // A directory in the file's place exists but cannot be read as a file, so the load must report
  // an error and not fall back to the defaults as it does for a missing file.
  std::filesystem::create_directory(dir / "project.json");
  auto layout = load_layout(dir.path());
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().kind, LayoutError::Kind::Io);
  EXPECT_EQ(layout.error().message(), "I/O error at " + (dir / "project.json").string() + ": Is a directory");

  // Saving does not create the project folder; the last check confirms that the failed attempt
  // left nothing behind.
  const auto missing_root = dir / "no-such-folder";
  auto saved = save_layout(missing_root, default_layout());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, LayoutError::Kind::Io);
  // Just the front of the message is compared, and whatever follows the word writing is left open.
  const std::string prefix = "I/O error at " + (missing_root / "project.json").string() + ": I/O error writing ";
  EXPECT_EQ(saved.error().message().substr(0, prefix.size()), prefix);
  EXPECT_FALSE(std::filesystem::exists(missing_root));
}

TEST(LayoutRecords, push_string_lists_a_subtree_in_pre_order) {
  ProjectNode root{"A", NodeKind::folder, "a", {}, std::nullopt};
  ProjectNode b{"B", NodeKind::folder, "a/b", {}, std::nullopt};
  b.children.push_back({"C", NodeKind::document, "a/b/c.md", {}, std::nullopt});
  // This copies b, so C has to be in place by now.
  root.children.push_back(b);
  root.children.push_back({"A", NodeKind::document, "a/d.md", {}, std::nullopt});
  std::vector<std::string> out = {"before"};
  push_string(root, out);
  // A parent comes before its children, and B's subtree is finished before B's sibling. The second
  // A shows that repeated ids are kept, and the leading entry that the list is appended to, not
  // replaced.
  EXPECT_EQ(out, (std::vector<std::string>{"before", "A", "B", "C", "A"}));
}

TEST(LayoutRecords, default_compile_options_are_all_empty_and_no_overrides) {
  EXPECT_TRUE(is_default_compile_options(CompileOptions{}));
  // Each call starts from fresh options and changes one member, so a false result can be traced to
  // that member alone.
  const auto changed = [](auto change) {
    CompileOptions c;
    change(c);
    return is_default_compile_options(c);
  };
  EXPECT_FALSE(changed([](CompileOptions& c) { c.format_id = "x"; }));
  EXPECT_FALSE(changed([](CompileOptions& c) { c.output_kind = "x"; }));
  EXPECT_FALSE(changed([](CompileOptions& c) { c.last_output_path = "x"; }));
  // A list with one element counts as a change whatever that element holds.
  EXPECT_FALSE(changed([](CompileOptions& c) { c.excluded_statuses = {""}; }));
  EXPECT_FALSE(changed([](CompileOptions& c) { c.excluded_ulids = {""}; }));
  // An empty object is still a value and counts as set, unlike the null overrides in the omission
  // table, which are dropped.
  EXPECT_FALSE(changed([](CompileOptions& c) { c.overrides = util_io::json::Value::object({}); }));
}

}  // namespace
}  // namespace velmora::project_model
