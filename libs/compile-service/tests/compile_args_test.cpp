/*
 * Checks how JSON arguments turn into a compile request and how malformed ones are reported. Each
 * text goes through the parse helper into read_compile_args; accepted arguments are then converted
 * with into_compile_request, and refused ones are judged by the description in their error. A
 * separate test pins the display text of each CompileError factory it calls.
 */
#include <gtest/gtest.h>

#include "velmora/compile-service/compile_args.hpp"
#include "velmora/compile-service/compile_error.hpp"

namespace velmora::compile_service {
namespace {

namespace json = util_io::json;

// Text that is not valid JSON fails the test here and goes on as a default value. EXPECT is needed
// because ASSERT returns without a value and so cannot stand in a function that returns one.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

TEST(CompileArgs, every_key_moves_into_the_request_except_the_output_path) {
  // The key "other" is unknown to the reader and is ignored, not refused.
  auto args = read_compile_args(parse(R"({
    "scope": {"kind": "documents", "ulids": ["A", "B"]},
    "excludedStatuses": ["Draft"], "outPath": "/tmp/book.docx", "outputKind": "docx",
    "frontMatterUlids": ["F"], "backMatterUlids": ["K"], "excludedUlids": ["X"], "other": 1,
    "format": {"id": "mine", "name": "Mine", "document": {"includeTitle": true, "breakBefore": "pageBreak"},
               "sectionLayouts": {"interlude": {"includeBody": false}}}
  })"));
  ASSERT_TRUE(args.has_value()) << args.error().message();
  // The output path is checked on the arguments themselves, since the request does not carry it.
  EXPECT_EQ(args->out_path, "/tmp/book.docx");
  const CompileRequest request = into_compile_request(*args);
  EXPECT_EQ(request.scope, CompileScope::documents({"A", "B"}));
  EXPECT_EQ(request.excluded_statuses, std::vector<std::string>{"Draft"});
  EXPECT_EQ(request.output_kind, "docx");
  EXPECT_EQ(request.front_matter_ulids, std::vector<std::string>{"F"});
  EXPECT_EQ(request.back_matter_ulids, std::vector<std::string>{"K"});
  EXPECT_EQ(request.excluded_ulids, std::vector<std::string>{"X"});
  ASSERT_TRUE(request.format.has_value());
  EXPECT_EQ(request.format->id, "mine");
  EXPECT_TRUE(request.format->document_layout.include_title);
  EXPECT_EQ(request.format->document_layout.break_before, SectionBreak::page_break);
  // The JSON has no "folder" member, so this is the default folder layout, which has no body.
  EXPECT_FALSE(request.format->folder_layout.include_body);
  // With false for is_folder, an unknown type would fall back to document_layout; the answer has
  // to come from the "interlude" entry.
  EXPECT_FALSE(request.format->layout_for(false, std::string("interlude")).include_body);
}

TEST(CompileArgs, absent_members_give_the_whole_scope_and_empty_lists) {
  // One member is null and all the others are missing; both must end in the defaults.
  auto args = read_compile_args(parse(R"({"outputKind": null})"));
  ASSERT_TRUE(args.has_value());
  const auto options = assemble_options_for(into_compile_request(*args));
  EXPECT_EQ(options.scope, CompileScope::whole());
  EXPECT_TRUE(options.excluded_statuses.empty());
  EXPECT_FALSE(options.format.has_value());
}

TEST(CompileArgs, null_members_read_as_absent) {
  auto args = read_compile_args(parse(R"({"scope": null, "excludedStatuses": null, "outPath": null,
    "format": null, "outputKind": null, "frontMatterUlids": null, "backMatterUlids": null,
    "excludedUlids": null})"));
  ASSERT_TRUE(args.has_value()) << args.error().message();
  // Nulls leave no trace: the result equals arguments that were never filled in.
  EXPECT_EQ(*args, CompileArgsDto{});
  // The same rule one level down: a null layout member takes its default, and a null "folder"
  // gives the folder default, not the document one. Both defaults match the plain format.
  auto format = read_compile_args(parse(R"({"format": {"id": "f", "document": {"includeTitle": null,
    "titleLevel": null, "includeBody": null, "bodyPrefix": null, "bodySuffix": null, "breakBefore": null},
    "folder": null}})"));
  ASSERT_TRUE(format.has_value()) << format.error().message();
  EXPECT_EQ(into_compile_request(*format).format->document_layout, plain_flow_format().document_layout);
  EXPECT_EQ(into_compile_request(*format).format->folder_layout, plain_flow_format().folder_layout);
}

TEST(CompileArgs, faults_are_worded_by_the_strict_reader) {
  // Each row pairs a text with the exact description expected. Null is refused here where a value
  // is required: the scope's kind, a folder's ulid, an element of a list, a format's id or a named
  // section layout. The title level has to fit 32 unsigned bits, so 4294967296, one more than the
  // largest value, is refused, as is -1, while 1.5 is the wrong type altogether. For the repeated
  // "outPath" the message names the first value, 1.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"scope": {"kind": "chapter"}})", "unknown variant `chapter`, expected one of `whole`, `folder`, `documents`"},
      {R"({"scope": {"kind": "documents"}})", "missing field `ulids`"},
      {R"({"scope": {"ulids": []}})", "missing field `kind`"},
      {R"({"excludedUlids": "A"})", "invalid type: string \"A\", expected a sequence"},
      {R"({"outPath": 1, "outPath": 2})", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct CompileArgsDto"},
      {"[]", "invalid type: sequence, expected struct CompileArgsDto"},
      {R"({"scope": "whole"})", "invalid type: string \"whole\", expected internally tagged enum CompileScope"},
      {R"({"scope": {"kind": null}})", "expected value"},
      {R"({"scope": {"kind": "folder", "ulid": null}})", "invalid type: null, expected a string"},
      {R"({"scope": {"kind": "documents", "ulids": ["A", null]}})", "invalid type: null, expected a string"},
      {R"({"excludedStatuses": [1]})", "invalid type: integer `1`, expected a string"},
      {R"({"outputKind": 3})", "invalid type: integer `3`, expected a string"},
      {R"({"format": {"name": "Mine"}})", "missing field `id`"},
      {R"({"format": "plain-flow"})", "invalid type: string \"plain-flow\", expected struct CompileFormatDto"},
      {R"({"format": {"id": null}})", "invalid type: null, expected a string"},
      {R"({"format": {"id": "a", "document": {"titleLevel": -1}}})", "invalid value: integer `-1`, expected u32"},
      {R"({"format": {"id": "a", "document": {"titleLevel": 4294967296}}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"format": {"id": "a", "document": {"titleLevel": 1.5}}})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"format": {"id": "a", "folder": {"breakBefore": "page"}}})", "unknown variant `page`, expected one of `none`, `separator`, `pageBreak`"},
      {R"({"format": {"id": "a", "sectionLayouts": {"x": null}}})", "invalid type: null, expected struct SectionLayoutDto"},
      {R"({"format": {"id": "a", "sectionLayouts": []}})", "invalid type: sequence, expected a map"},
      {R"({"format": {"id": "a", "document": {"includeBody": "yes"}}})", "invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [text, fault] : cases) {
    // Every text in the table is well-formed JSON, so the refusal comes from read_compile_args and
    // not from the parser.
    auto args = read_compile_args(parse(text));
    // The next line reads the error, which exists only if the arguments were refused; an accepted
    // text ends the test here.
    ASSERT_FALSE(args.has_value()) << text;
    EXPECT_EQ(args.error().description, fault) << text;
  }
}

TEST(CompileError, display_texts) {
  EXPECT_EQ(CompileError::io("disk full").message(), "I/O error: disk full");
  EXPECT_EQ(CompileError::write("no space").message(), "Write error: no space");
  // The file comes first and the detail second; this is the only kind whose text includes a file.
  EXPECT_EQ(CompileError::json("formats/a.json", "trailing characters at line 1 column 3").message(),
            "JSON error in formats/a.json: trailing characters at line 1 column 3");
  EXPECT_EQ(CompileError::builtin_format("plain-flow").message(), "Cannot save over a built-in format id: plain-flow");
}

}  // namespace
}  // namespace velmora::compile_service
