/*
 * Checks the way from a document file to the reply the editor receives, and how failures on that
 * way are reported. Front matter is written by hand or by a save, read with
 * `read_document_with_meta`, and compared as exact JSON text, so key order and number form count
 * as well as the values. The remaining tests pin down how errors of the lower layers turn into
 * command errors and how a snapshot's text is fetched for the open project.
 */
#include <gtest/gtest.h>

#include "document_fixture.hpp"
#include "velmora/command-api/json_bridge.hpp"
#include "velmora/command-api/error_conversions.hpp"
#include "velmora/command-api/state_access.hpp"
#include "velmora/util-io/content_hash.hpp"

namespace velmora::command_api {
namespace {

namespace fs = std::filesystem;

using testing::OpenProjectFixture;
using util_io::testing::read_file;
using util_io::testing::write_file;

TEST(DocumentRead, reply_carries_the_metadata_in_order_and_converts_the_extra_front_matter) {
  OpenProjectFixture f;
  // The extra keys try what JSON cannot carry. `.inf` becomes null, the tagged `!custom 3` becomes
  // the string "3", and in `m` the entry with the number key 1 is dropped while `k` stays.
  write_file(f.root / "A.md",
             "---\nid: 01ARZ3NDEKTSV4RRFFQ69G5FAV\ntitle: Anna\nkeywords:\n- k1\nx: .inf\nt: !custom 3\n"
             "m:\n  1: one\n  k: v\n---\nBody text.\n");
  auto reply = read_document_with_meta("A.md", f.binder);
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  const std::string expected =
      R"({"ulid":"01ARZ3NDEKTSV4RRFFQ69G5FAV","title":"Anna","synopsis":null,"language":null,"label":null,)"
      R"("status":null,"notes":null,"keywords":["k1"],"target":null,"deadline":null,)"
      R"("extra":{"m":{"k":"v"},"t":"3","x":null},"body":"Body text.\n","content_hash":")" +
      util_io::content_hash(read_file(f.root / "A.md")) + R"("})";
  EXPECT_EQ(document_reply_to_json(*reply), expected);

  // An empty object is left out of the reply altogether and not sent as `{}`.
  reply->extra = util_io::json::Value::object({});
  EXPECT_FALSE(document_reply_json(*reply).contains("extra"));
}

// The editor's extra front matter as the wire carries it: into the file with every kind kept
// (the keys of a nested object in the sender's order), and back in the reply with every object's
// keys in byte order and an integer beyond the signed range as a float.
TEST(DocumentRead, extra_front_matter_keeps_every_kind_from_the_wire_to_the_file_and_back) {
  OpenProjectFixture f;
  MetaArgs meta = OpenProjectFixture::meta("01ARZ3NDEKTSV4RRFFQ69G5FAV", "Anna");
  // `big` is 2^64 - 1, which fits an unsigned 64-bit integer but not a signed one. `nested` lists
  // z before a, so a reordering would show.
  meta.extra = to_strict_value(Json::parse(
      R"({"pov":"Ana","n":-3,"big":18446744073709551615,"f":1.5,"ok":true,"none":null,)"
      R"("list":[1,"a",[]],"nested":{"z":1,"a":{"b":2.0}}})"));
  auto saved = f.save("A.md", meta, "Body.\n", "");
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  const std::string text = read_file(f.root / "A.md");
  // The opening "---" has no line break before it, so the first match is the closing line. Adding
  // 5, the length of the searched text, keeps that line in the result.
  const std::string front = text.substr(0, text.find("\n---\n") + 5);
  // Starting at the title leaves out the id and the revision vector, whose key depends on the
  // installation. The top-level extra keys come out sorted, while z still stands before a inside
  // `nested`.
  EXPECT_EQ(front.substr(front.find("title:")),
            "title: \"Anna\"\nbig: 18446744073709551615\nf: 1.5\nlist: \n  - 1\n  - \"a\"\n  - []\nn: -3\n"
            "nested: \n  z: 1\n  a:\n    b: 2.0\nnone: ~\nok: true\npov: \"Ana\"\n---\n");

  auto reply = read_document_with_meta("A.md", f.binder);
  ASSERT_TRUE(reply.has_value()) << reply.error().message;
  EXPECT_EQ(to_json(reply->extra).dump(),
            R"({"big":1.8446744073709552e+19,"f":1.5,"list":[1,"a",[]],"n":-3,"nested":{"a":{"b":2.0},"z":1},)"
            R"("none":null,"ok":true,"pov":"Ana"})");
}

TEST(DocumentRead, failures_become_io_and_project_format_errors) {
  OpenProjectFixture f;
  auto missing = read_document_with_meta("Missing.md", f.binder);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::io);
  // The message is the system's own text for the error code, without the path.
  EXPECT_EQ(missing.error().message, std::make_error_code(std::errc::no_such_file_or_directory).message());

  write_file(f.root / "Broken.md", "---\ntitle: [unclosed\n---\nx\n");
  auto broken = read_document_with_meta("Broken.md", f.binder);
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind, ErrorKind::project_format);
  // With a start position of 0, `rfind` can match only at the very beginning, so this says that
  // the message does not start with that prefix.
  EXPECT_EQ(broken.error().message.rfind("YAML parse error", 0), std::string::npos);
}

TEST(CommandErrors, wire_form_and_conversions) {
  EXPECT_EQ(serialize_command_error(CommandError::io("disk full")).dump(), R"({"kind":"io","message":"disk full"})");
  CommandError with = CommandError::conflict("c");
  // The details keep the order in which they were added. An error without details has no such key,
  // as the line before shows.
  with.details = ErrorDetails{{{"expected", "a"}, {"actual", "b"}}};
  EXPECT_EQ(serialize_command_error(with).dump(),
            R"({"kind":"conflict","message":"c","details":{"expected":"a","actual":"b"}})");
  const std::vector<std::pair<ErrorKind, std::string>> names{
      {ErrorKind::not_found, "not_found"},         {ErrorKind::conflict, "conflict"},
      {ErrorKind::io, "io"},                       {ErrorKind::database, "database"},
      {ErrorKind::project_format, "project_format"}, {ErrorKind::invalid_input, "invalid_input"},
      {ErrorKind::internal, "internal"}};
  for (const auto& [kind, name] : names) EXPECT_EQ(error_kind_wire_name(kind), name);

  // The kinds do not map by name: an existing target is invalid input and not a conflict, and a
  // missing snapshot is an io error and not `not_found`.
  EXPECT_EQ(tree_error_to_command_error(binder_model::TreeError::already_exists("A/B.md")),
            CommandError::invalid_input("Already exists: A/B.md"));
  EXPECT_EQ(tree_error_to_command_error(binder_model::TreeError::not_found("X")),
            CommandError::not_found("Node not found: X"));
  EXPECT_EQ(snapshot_error_to_command_error(SnapshotError{SnapshotError::Kind::NotFound, "S1"}),
            CommandError::io("snapshot not found: S1"));

  BinderState empty;
  EXPECT_EQ(open_binder_root(empty).error(), no_project_open());
  // A poisoned lock is reported as an error of its own and is checked before the question whether
  // a project is open.
  empty.project.poison_for_test();
  EXPECT_EQ(open_binder_root(empty).error().message, "internal state lock poisoned");
}

TEST(DocumentRead, snapshot_text_comes_from_the_open_project) {
  OpenProjectFixture f;
  // Only S1 is known to the fake, so S2 takes its not-found branch and arrives as an io error
  // naming the id.
  f.snapshots->texts["S1"] = "old words";
  EXPECT_EQ(load_snapshot_text(f.services, "S1", f.binder).value(), "old words");
  EXPECT_EQ(load_snapshot_text(f.services, "S2", f.binder).error(), CommandError::io("snapshot not found: S2"));
}

}  // namespace
}  // namespace velmora::command_api
