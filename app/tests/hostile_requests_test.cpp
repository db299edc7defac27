// Request lines and arguments a hostile or broken caller may send: nesting past the reader's
// limit, text that is not UTF-8, keys given twice, paths holding a NUL byte. Each is answered,
// none crashes the host nor reaches the file system.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "test_app.hpp"
#include "velmora/app/request_line.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// The brackets are balanced, so depth is the only thing wrong with the text: nested(2) gives
// "[[]]".
std::string nested(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Columns and byte positions count from 1. In the first case 25 characters stand before the
// brackets and the outer object is level 1, so column 152 is the 127th bracket and level 128, the
// first one refused. An id comes back when it can still be read, as 3 does despite the bad byte in
// its path. It is null when the bad byte lies in the id, when the nesting is too deep or when text
// follows the object.
TEST(RequestLine, a_line_that_is_no_call_is_answered_with_what_is_wrong_and_its_id_when_readable) {
  struct Case {
    std::string line;
    Json id;
    std::string message;
  };
  const Case cases[] = {
      {R"({"id":2,"cmd":"x","args":)" + nested(50'000) + "}", nullptr,
       "invalid request line: recursion limit exceeded at line 1 column 152"},
      {"{\"id\":3,\"cmd\":\"open_project_cmd\",\"args\":{\"path\":\"/tmp/a\xff\"}}", 3,
       "invalid request line: not valid UTF-8 (byte 56 is not part of a UTF-8 character)"},
      {"{\"id\":\"a\xc3\",\"cmd\":\"x\"}", nullptr,
       "invalid request line: not valid UTF-8 (byte 9 is not part of a UTF-8 character)"},
      {"{\"id\":4,\"cmd\":7}", 4, R"(invalid request line: expected {"id", "cmd", "args"})"},
      {"[1,2]", nullptr, R"(invalid request line: expected {"id", "cmd", "args"})"},
      {R"({"id":5,"cmd":"x","bytes":"**"})", 5, R"(invalid request line: "bytes" must be base64 text)"},
      {R"({"id":6,"cmd":"x"} x)", nullptr, "invalid request line: trailing characters at line 1 column 20"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_request_line(c.line);
    // Stops the test before error() is read, which is valid only for a refused line.
    ASSERT_FALSE(parsed.has_value()) << c.message;
    EXPECT_EQ(parsed.error().id, c.id) << c.message;
    EXPECT_EQ(parsed.error().message, c.message);
  }
}

TEST(RequestLine, nesting_up_to_the_limit_is_a_call) {
  // The outer object and "args" are two levels, so 125 brackets reach level 127, the last one
  // accepted.
  auto deep = parse_request_line(R"({"id":1,"cmd":"x","args":{"a":)" + nested(125) + "}}");
  ASSERT_TRUE(deep.has_value()) << deep.error().message;
  EXPECT_EQ(deep->cmd, "x");
  EXPECT_EQ(deep->id, 1);
}

// Runs the host over `input` (written from a second thread: it may exceed the pipe's buffer).
std::pair<std::vector<Json>, int> run_host(const fs::path& data_dir, const std::string& input) {
  int to_child[2];
  int from_child[2];
  EXPECT_EQ(pipe(to_child), 0);
  EXPECT_EQ(pipe(from_child), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // The child must drop its copy of the write end, or its own standard input would never reach
    // the end.
    close(to_child[1]);
    close(from_child[0]);
    setenv("VELMORA_DATA_DIR", data_dir.c_str(), 1);
    setenv("NO_COLOR", "1", 1);
    execl(VELMORA_INVOKE_PATH, "velmora-invoke", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and buffers copied from the
    // test process, and the status 127 then fails the caller's check for zero.
    _exit(127);
  }
  close(to_child[0]);
  // While the parent held this end open, the read loop below would never see the end of the
  // output.
  close(from_child[1]);
  std::thread writer([&] {
    std::size_t sent = 0;
    // write may take only a part of the text, so the loop goes on from the offset already sent.
    while (sent < input.size()) {
      const ssize_t n = write(to_child[1], input.data() + sent, input.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    // Gives the host its end of input. The host then exits and closes its output, which ends the
    // read loop.
    close(to_child[1]);
  });
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(from_child[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(from_child[0]);
  // The thread uses this function's variables by reference, and destroying a std::thread that was
  // not joined ends the process.
  writer.join();
  int status = -1;
  waitpid(pid, &status, 0);
  std::vector<Json> replies;
  std::istringstream stream(output);
  std::string text;
  while (std::getline(stream, text)) {
    Json line = Json::parse(text);
    // The host writes events to the same output; only the replies are kept, in the order they
    // came.
    if (!line.contains("event")) replies.push_back(line);
  }
  return {replies, status};
}

TEST(HostileRequests, the_host_answers_a_line_nested_50000_deep_and_serves_the_next_lines) {
  util_io::testing::TempDir dir;
  const std::string input = R"({"id":1,"cmd":"get_app_version","args":)" + nested(50'000) + "}\n" +
                            "{\"id\":2,\"cmd\":\"get_app_version\"}\n" +
                            "{\"id\":3,\"cmd\":\"get_app_version\",\"args\":{\"\xfe\":1}}\n" +
                            "{\"id\":4,\"cmd\":\"get_app_version\"}";  // the last line needs no line feed
  auto [replies, status] = run_host(dir.path() / "data", input);
  // Recursion without a limit would end here with a signal from an exhausted stack instead of a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status)) << "the host died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(replies.size(), 4u);
  // 39 characters stand before the brackets here, so the 127th bracket is at column 166: the same
  // level as in the parser's own test.
  EXPECT_EQ(replies[0].dump(),
            R"({"id":null,"ok":false,"error":"invalid request line: recursion limit exceeded at line 1 column 166"})");
  EXPECT_EQ(replies[1]["id"], 2);
  EXPECT_TRUE(replies[1]["ok"].get<bool>());
  EXPECT_EQ(replies[2]["id"], 3);
  EXPECT_EQ(replies[2]["error"], "invalid request line: not valid UTF-8 (byte 42 is not part of a UTF-8 character)");
  EXPECT_EQ(replies[3]["id"], 4);
  EXPECT_TRUE(replies[3]["ok"].get<bool>());
}

// The payload as the host reads it from text.
Payload payload_of(const std::string& args_text) {
  // The columns in error messages count from the start of this line, so 25 characters come before
  // the arguments. The command is "x" whatever the test calls later; only the payload is used.
  auto request = parse_request_line(R"({"id":1,"cmd":"x","args":)" + args_text + "}");
  EXPECT_TRUE(request.has_value()) << request.error().message;
  return request ? request->payload : Payload{};
}

// A struct of this name also exists in another test source. Both are in unnamed namespaces, so
// they do not clash, and they must stay there.
struct OpenApp : TestApp {
  fs::path root = dir.path() / "Novel.velmora";
  OpenApp() {
    Reply created = call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}, {"language", nullptr}});
    EXPECT_TRUE(created.ok) << created.value.dump();
  }
  // Takes the arguments as text because a Json object built in the test could not hold the same
  // key twice.
  Reply call_text(const std::string& name, const std::string& args_text) {
    return send(name, payload_of(args_text)).get();
  }
};

// The column is that of the second key's closing quote. In the first case the arguments start at
// column 26 and the second "path" covers 39 to 44, hence 44. The other two cases repeat a key
// deeper down, inside nested objects, where it must be found as well.
TEST(HostileRequests, a_key_given_twice_is_a_duplicate_field) {
  OpenApp t;
  // Taken before the refused calls and compared as text afterwards, so a partly applied change
  // would show.
  const std::string meta = t.call("get_project_meta").value.dump();
  struct Case {
    std::string cmd;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"open_project_cmd", R"({"path":"/a","path":"/b"})",
       "invalid args `path` for command `open_project_cmd`: duplicate field `path` at line 1 column 44"},
      {"set_project_meta", R"({"args":{"labels":[],"statuses":[],"identity":{"author":"A","author":"B"}}})",
       "invalid args `args` for command `set_project_meta`: duplicate field `author` at line 1 column 93"},
      {"write_document_cmd",
       R"({"args":{"path":"A.md","meta":{"id":"01ARZ3NDEKTSV4RRFFQ69G5FAV","title":"A","title":"B"},"body":"","expected_hash":""}})",
       "invalid args `args` for command `write_document_cmd`: duplicate field `title` at line 1 column 109"},
  };
  for (const auto& c : cases) {
    Reply reply = t.call_text(c.cmd, c.args);
    EXPECT_FALSE(reply.ok) << c.cmd;
    EXPECT_EQ(reply.value, c.error);
  }
  EXPECT_EQ(t.call("get_project_meta").value.dump(), meta) << "a refused call changed the project";
  EXPECT_FALSE(fs::exists(t.root / "A.md"));
  // A key no argument reads may repeat: it is ignored, as every unread key is.
  Reply ignored = t.call_text("read_document_cmd", R"({"path":"Missing.md","other":1,"other":2})");
  EXPECT_FALSE(ignored.ok);
  EXPECT_EQ(ignored.value["kind"], "io") << ignored.value.dump();
}

TEST(HostileRequests, a_path_holding_a_nul_byte_is_refused_before_anything_is_touched) {
  OpenApp t;
  // The length is needed: built from the literal alone, the string would stop at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  struct Case {
    std::string cmd;
    Json args;
    std::string shown;  // the path as the message shows it
  };
  const Case cases[] = {
      {"create_project_cmd",
       Json{{"path", (t.dir.path() / ("N" + nul + "x.velmora")).string()}, {"name", "N"}, {"language", nullptr}},
       Json((t.dir.path() / ("N" + nul + "x.velmora")).string()).dump()},
      {"write_document_cmd",
       Json{{"args",
             {{"path", "Ch.md" + nul + "evil"},
              {"meta", {{"id", "01ARZ3NDEKTSV4RRFFQ69G5FAV"}, {"title", "Ch"}}},
              {"body", "words\n"},
              {"expected_hash", ""}}}},
       R"("Ch.md\u0000evil")"},
      {"read_document_cmd", Json{{"path", "Ch.md" + nul}}, R"("Ch.md\u0000")"},
      {"open_project_cmd", Json{{"path", t.root.string() + nul + "/x"}}, Json(t.root.string() + nul + "/x").dump()},
  };
  for (const auto& c : cases) {
    Reply reply = t.call(c.cmd, c.args);
    ASSERT_FALSE(reply.ok) << c.cmd;
    EXPECT_EQ(reply.value.dump(),
              (Json{{"kind", "invalid_input"}, {"message", "path holds a NUL byte: " + c.shown}}).dump());
  }
  // The names the paths would have had if cut off at the NUL.
  EXPECT_FALSE(fs::exists(t.dir.path() / "N"));
  EXPECT_FALSE(fs::exists(t.root / "Ch.md"));
}

// The key's name alone decides which texts get the path check, so a new path argument needs a name
// this function accepts. The word may stand alone, end a camel-case name or follow an underscore.
TEST(HostileRequests, path_keys_are_told_from_other_texts) {
  for (const char* key : {"path", "paths", "dir", "destPath", "archivePath", "destDir", "projectRoot", "destParent",
                          "localDest", "conflictPath", "targetParentPath", "last_output_path"}) {
    EXPECT_TRUE(is_path_key(key)) << key;
  }
  // These must stay free for other text. "pathology" shows that beginning with "path" is not
  // enough, and "parent_ulid" that a parent is not always a folder.
  for (const char* key : {"title", "body", "name", "message", "query", "ulid", "parent_ulid", "pathology"}) {
    EXPECT_FALSE(is_path_key(key)) << key;
  }
}

}  // namespace
}  // namespace velmora::app
