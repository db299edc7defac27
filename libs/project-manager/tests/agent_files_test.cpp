// The agent permission word and the activity log lines, written and read exactly.
#include <gtest/gtest.h>

#include <sstream>

#include "lifecycle_fixture.hpp"
#include "velmora/project-manager/agent_files.hpp"

namespace velmora::project_manager {
namespace {

using namespace lifecycle_testing;

TEST(AgentPermission, the_stored_word_decides_and_anything_else_is_read_only) {
  struct Case {
    std::optional<std::string> file;
    AgentPermission expected;
  };
  // A missing file, an empty one and an unknown word all end as read_only. Whitespace around the
  // word is dropped, so "  ask \r\n" is ask, but the match is otherwise exact: "Allow_edits" fails
  // on its capital and "allow edits" on its space.
  const Case cases[] = {
      {std::nullopt, AgentPermission::read_only},
      {"", AgentPermission::read_only},
      {"allow_edits\n", AgentPermission::allow_edits},
      {"Allow_edits", AgentPermission::read_only},
      {"  ask \r\n", AgentPermission::ask},
      {"off", AgentPermission::off},
      {"read_only", AgentPermission::read_only},
      {"allow edits", AgentPermission::read_only},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    // Without a value the file is not created at all, which is a different case from the empty
    // file.
    if (c.file) write_file(tmp / "agent-permission", *c.file);
    EXPECT_EQ(parse_agent_permission(tmp.path()), c.expected) << c.file.value_or("<none>");
  }
}

TEST(AgentPermission, is_written_as_its_word_without_a_line_break) {
  TempDir tmp;
  for (AgentPermission p : {AgentPermission::off, AgentPermission::read_only, AgentPermission::ask,
                            AgentPermission::allow_edits}) {
    ASSERT_TRUE(write_agent_permission(tmp.path(), p));
    // Compares the whole content, so a trailing line feed would fail here although the parser
    // would accept it.
    EXPECT_EQ(read_file(tmp / "agent-permission"), to_string(p));
    EXPECT_EQ(parse_agent_permission(tmp.path()), p);
  }
}

TEST(ActivityEntry, lines_are_compact_with_keys_in_field_order) {
  // The empty target, snapshot_id and node_ulid lose their keys altogether, while confirmed is
  // written even when false.
  ActivityEntry bare{"2024-05-01T10:20:30", "Claude", "list_binder", {}, "ok", false, {}, {}};
  std::string line;
  write_activity_entry_json(bare, line);
  EXPECT_EQ(line,
            R"({"at":"2024-05-01T10:20:30","client":"Claude","tool":"list_binder","outcome":"ok","confirmed":false})");

  // Every field is set, and the quotes and the line feed must come out escaped: a raw line feed
  // would split the entry over two lines of the log.
  ActivityEntry full{"2024-05-01T10:20:30", "Claude \"Code\"", "write_document", "Act/One.md",
                     "error: line\nbreak", true, "SNAP1", "01NODE"};
  // The stream overload reports success and, like the string one, adds no line end of its own.
  std::ostringstream out;
  ASSERT_TRUE(write_activity_entry_json(full, out));
  EXPECT_EQ(out.str(),
            R"({"at":"2024-05-01T10:20:30","client":"Claude \"Code\"","tool":"write_document","target":"Act/One.md","outcome":"error: line\nbreak","confirmed":true,"snapshot_id":"SNAP1","node_ulid":"01NODE"})");
  // Round trip: the escapes must decode to the original text, and the keys left out of the bare
  // line must come back as empty fields.
  EXPECT_EQ(parse_activity_entry(out.str()).value(), full);
  EXPECT_EQ(parse_activity_entry(line).value(), bare);
}

TEST(ActivityEntry, parsing_accepts_objects_and_arrays_and_refuses_the_rest) {
  ActivityEntry expected{"T", "c", "t", {}, "ok", false, {}, {}};
  struct Accepted {
    std::string line;
    ActivityEntry entry;
  };
  ActivityEntry with_target = expected;
  with_target.target = "x";
  with_target.confirmed = true;
  with_target.node_ulid = "N";
  // Keys may come in any order, a null target equals an absent one, a missing confirmed is false,
  // and unknown keys are skipped with their nested values. An array is read by position: in the
  // last row the null leaves snapshot_id empty, so "N" lands in node_ulid.
  const Accepted accepted[] = {
      {R"({"outcome":"ok","tool":"t","client":"c","at":"T","target":null})", expected},
      {R"( {"at":"T","client":"c","tool":"t","outcome":"ok","extra":[1,{"a":2}]} )", expected},
      {R"(["T","c","t",null,"ok"])", expected},
      {R"(["T","c","t","x","ok",true,null,"N"])", with_target},
  };
  for (const Accepted& a : accepted) {
    auto parsed = parse_activity_entry(a.line);
    ASSERT_TRUE(parsed) << a.line << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, a.entry) << a.line;
  }
  struct Refused {
    std::string line;
    std::string error_start;
  };
  // The first five positions, up to outcome, are required in an array and there are eight in all,
  // so four elements are too few and nine too many. A known key given twice is refused, although
  // unknown keys pass.
  const Refused refused[] = {
      {R"({"at":"T","client":"c","outcome":"ok"})", "missing field `tool`"},
      {R"({"at":"T","at":"U","client":"c","tool":"t","outcome":"ok"})", "duplicate field `at`"},
      {R"({"at":"T","client":"c","tool":"t","outcome":"ok","confirmed":"yes"})", "invalid type"},
      {R"({"at":"T","client":"c","tool":"t","outcome":"ok"} x)", "trailing characters"},
      {R"({"at":"T","client":"c")", "EOF while parsing"},
      {"", "EOF while parsing"},
      {R"(["T","c","t","ok"])", "invalid length 4"},
      {R"(["T","c","t",null,"ok",false,null,null,1])", "invalid length 9"},
      {R"("just text")", "invalid type"},
  };
  for (const Refused& r : refused) {
    auto parsed = parse_activity_entry(r.line);
    ASSERT_FALSE(parsed) << r.line;
    // Only the start of the message is fixed, so details after it may vary.
    EXPECT_TRUE(parsed.error().message().starts_with(r.error_start))
        << r.line << ": " << parsed.error().message();
  }
}

TEST(ActivityLog, lines_are_read_without_their_line_ends) {
  // The carriage return goes with its line feed, a blank line is kept as an empty string, and a
  // last line without a line feed still counts.
  std::istringstream in("one\r\ntwo\n\nlast without line feed");
  EXPECT_EQ(read_log_lines(in),
            (std::vector<std::string>{"one", "two", "", "last without line feed"}));
  // A final line feed ends "b" and does not open an empty third line.
  std::istringstream ended("a\nb\n");
  EXPECT_EQ(read_log_lines(ended), (std::vector<std::string>{"a", "b"}));
  TempDir tmp;
  // A log that does not exist yet reads as no lines.
  EXPECT_TRUE(read_log_lines(tmp / "agent-activity.jsonl").empty());
  write_file(tmp / "agent-activity.jsonl", "x\ny");
  EXPECT_EQ(read_log_lines(tmp / "agent-activity.jsonl"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(end_with_newline("a\nb"), "a\nb\n");
}

}  // namespace
}  // namespace velmora::project_manager
