// Drives the headless host velmora-invoke as a separate process, as tools and end-to-end checks
// do: JSON lines in, replies and events out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "velmora/app/command_table.hpp"
#include "velmora/app/json.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using util_io::testing::TempDir;

// Output of one finished host process, sorted into replies and events by run_host.
struct HostRun {
  std::vector<Json> replies;  // in arrival order
  std::vector<Json> events;
  // Lets a test find a reply whatever its place in the output. Replies without an integer id are
  // left out, and a repeated id keeps the last reply.
  std::map<int, Json> by_id;
  // The raw value from waitpid, to be read with WIFEXITED and WEXITSTATUS; -1 until the process
  // has been collected.
  int status = -1;
};

// Runs the host over `lines` with the given application-data folder and collects its output.
HostRun run_host(const fs::path& data_dir, const std::vector<Json>& lines) {
  std::string input;
  // dump() without an indent escapes line breaks inside strings, so each request stays on one
  // line.
  for (const auto& line : lines) input += line.dump() + "\n";
  int to_child[2];
  int from_child[2];
  // EXPECT is used because the ASSERT macros need a function that returns void.
  EXPECT_EQ(pipe(to_child), 0);
  EXPECT_EQ(pipe(from_child), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // The host reads its calls from standard input and answers on standard output, so the pipe
    // ends take the places of descriptors 0 and 1 before exec.
    dup2(to_child[0], 0);
    dup2(from_child[1], 1);
    // If the child kept its copy of this write end, its own standard input would never reach end
    // of file and the host would wait for more calls.
    close(to_child[1]);
    close(from_child[0]);
    // Set after the fork, so the test process keeps its own environment unchanged.
    setenv("VELMORA_DATA_DIR", data_dir.c_str(), 1);
    setenv("NO_COLOR", "1", 1);
    execl(VELMORA_INVOKE_PATH, "velmora-invoke", static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and 127 then shows up as the exit status.
    _exit(127);
  }
  close(to_child[0]);
  // While the parent held this write end open, the read loop below would never see the end of the
  // output.
  close(from_child[1]);
  // Small inputs fit the pipe buffer, so writing everything before reading cannot block.
  EXPECT_EQ(write(to_child[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  // Closing the pipe is the end of input for the host, which lets it finish and close its output
  // in turn.
  close(to_child[1]);
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(from_child[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  close(from_child[0]);
  HostRun run;
  // Waiting comes after the output is drained; the other way round, a host blocked on a full pipe
  // and a waiting parent would hold each other up.
  waitpid(pid, &run.status, 0);
  std::istringstream stream(output);
  std::string text;
  while (std::getline(stream, text)) {
    Json line = Json::parse(text);
    // A line with an "event" key is an event; any other line counts as a reply.
    if (line.contains("event")) {
      run.events.push_back(line);
    } else {
      run.replies.push_back(line);
      if (line["id"].is_number_integer()) run.by_id[line["id"].get<int>()] = line;
    }
  }
  return run;
}

TEST(InvokeHost, answers_each_call_on_one_line_and_logs_to_the_data_folder) {
  TempDir dir;
  // Six calls go in as one batch: a plain success, a name in the wrong case, missing arguments, a
  // bytes payload, a call that emits an event, and one that shows the data folder in use.
  HostRun run = run_host(dir / "data", {
                                           Json{{"id", 1}, {"cmd", "get_app_version"}},
                                           Json{{"id", 2}, {"cmd", "Get_app_version"}},
                                           Json{{"id", 3}, {"cmd", "open_project_cmd"}, {"args", Json::object()}},
                                           Json{{"id", 4}, {"cmd", "log_event"}, {"bytes", "AAEC"}},
                                           Json{{"id", 5}, {"cmd", "app_ready"}},
                                           Json{{"id", 6}, {"cmd", "list_device_projects_cmd"}},
                                       });
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // Checked before by_id is read, since operator[] on the map would quietly add a null entry for a
  // reply that did not come.
  ASSERT_EQ(run.replies.size(), 6u);
  EXPECT_EQ(run.by_id[1].dump(), R"({"id":1,"ok":true,"value":"0.1.0"})");
  // Command names are case-sensitive: the capital G alone makes the command unknown.
  EXPECT_EQ(run.by_id[2].dump(), R"({"id":2,"ok":false,"error":"Command Get_app_version not found"})");
  EXPECT_EQ(run.by_id[3]["ok"], false);
  EXPECT_EQ(run.by_id[4]["error"],
            "invalid args `level` for command `log_event`: command log_event expected a value for key level but the "
            "IPC call used a bytes payload");
  // The reply to app_ready is null; its visible effect is the single event checked next.
  EXPECT_EQ(run.by_id[5]["value"], nullptr);
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].dump(), R"({"event":"app_ready","payload":null})");
  EXPECT_EQ(run.by_id[6]["value"]["dir"], (dir / "data" / "Projects").string());

  std::vector<fs::path> logs;
  for (const auto& e : fs::directory_iterator(dir / "data" / "logs")) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  // rfind with position 0 tests for a prefix, so the date that ends the name is left open.
  EXPECT_EQ(logs[0].filename().string().rfind("velmora.log.", 0), 0u);
  std::string first = util_io::testing::read_file(logs[0]);
  EXPECT_NE(first.find(" INFO velmora_app::logging: logging to " + (dir / "data" / "logs").string()), std::string::npos);
}

// One host process driven a line at a time, so a call can use what an earlier reply said.
class HostSession {
 public:
  // Sets up the pipes as run_host does, but keeps both parent ends open so that calls and replies
  // can alternate.
  explicit HostSession(const fs::path& data_dir) {
    int to_child[2];
    int from_child[2];
    EXPECT_EQ(pipe(to_child), 0);
    EXPECT_EQ(pipe(from_child), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      setenv("VELMORA_DATA_DIR", data_dir.c_str(), 1);
      execl(VELMORA_INVOKE_PATH, "velmora-invoke", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    // The stream owns the descriptor from here on, so fclose in finish() closes both. It is needed
    // for getline, which reads one line at a time.
    out_ = fdopen(from_child[0], "r");
  }
  // Ends the process even when a failed ASSERT leaves the test early, and does nothing more if
  // finish() was already called.
  ~HostSession() { finish(); }

  // Sends one call and reads lines until its reply; events on the way are kept.
  Json call(const std::string& cmd, Json args) {
    // The id is raised before use, so next_id_ holds the id of the call in progress while the loop
    // below looks for its reply.
    Json request{{"id", ++next_id_}, {"cmd", cmd}, {"args", std::move(args)}};
    std::string line = request.dump() + "\n";
    EXPECT_EQ(write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // getline allocates this buffer and enlarges it as needed. It is reused from line to line and
    // must be freed on both ways out.
    char* text = nullptr;
    std::size_t size = 0;
    while (getline(&text, &size, out_) > 0) {
      Json reply = Json::parse(text);
      if (reply.contains("event")) {
        events.push_back(reply);
        continue;
      }
      // A reply with another id is skipped and not kept, so calls must be made one after the
      // other.
      if (reply["id"] == next_id_) {
        free(text);
        return reply;
      }
    }
    free(text);
    ADD_FAILURE() << "the host ended without answering " << cmd;
    // A well-formed failed reply lets the caller go on to its own checks instead of reading a
    // missing "ok".
    return Json{{"ok", false}, {"error", "no reply"}};
  }

  // Closes the input so that the host can end, then collects it. The returned value is the raw
  // wait status, where 0 means a normal exit with code 0.
  int finish() {
    if (pid_ > 0) {
      close(in_);
      fclose(out_);
      waitpid(pid_, &status_, 0);
      // Marks the process as collected, so a second call, such as the one from the destructor,
      // just returns the stored status.
      pid_ = -1;
    }
    return status_;
  }

  // Collected by call() while it waits for a reply; events that come after the last reply are not
  // read.
  std::vector<Json> events;

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  FILE* out_ = nullptr;
  int next_id_ = 0;
  int status_ = -1;
};

// The order of the tests matters: "error" is looked up only in a failed reply, and its "message"
// only when the error is an object, since some errors are plain strings.
bool not_available(const Json& reply, std::string_view name) {
  return !reply["ok"].get<bool>() && reply["error"].is_object() &&
         reply["error"]["message"] == "not available yet: " + std::string(name);
}

// The host links every body of the writer's road: none of them may answer "not available yet".
TEST(InvokeHost, lists_none_of_the_writers_road_as_unavailable) {
  std::string listed;
  // The path and the option are joined into one shell command at compile time.
  FILE* pipe = popen(VELMORA_INVOKE_PATH " --unavailable", "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listed.append(buffer, n);
  // Besides closing the stream, this checks that the listing ended with success; an empty list
  // from a failed run would otherwise pass every check below.
  ASSERT_EQ(pclose(pipe), 0);
  std::set<std::string> unavailable;
  std::istringstream lines(listed);
  for (std::string name; std::getline(lines, name);) unavailable.insert(name);
  for (const char* name : {"create_project_cmd", "open_project_cmd", "list_binder", "create_node", "rename_node",
                           "move_node", "write_document_cmd", "read_document_cmd", "search_documents"}) {
    // Makes sure the name exists in the command table. A misspelt name would also be absent from
    // the unavailable list and would pass unnoticed.
    ASSERT_NE(find_command(name), nullptr) << name;
    EXPECT_FALSE(unavailable.contains(name)) << name << " is not registered in the host";
  }
}

// The writer's road end to end: create (which opens the project), add a document, save it and
// read it back, all through one host process.
TEST(InvokeHost, creates_a_project_writes_a_document_and_reads_it_back) {
  TempDir dir;
  const fs::path root = dir / "Books" / "Novel.velmora";
  HostSession host(dir / "data");
  Json created = host.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Novel"}});
  ASSERT_EQ(created["ok"], true) << created.dump();
  EXPECT_EQ(created["value"].dump(), (Json{{"root", root.string()}, {"name", "Novel"}}).dump());
  EXPECT_TRUE(fs::is_regular_file(root / "project.json"));
  EXPECT_TRUE(fs::is_regular_file(root / "README-velmora.txt"));

  // A second creation in the same folder is refused and changes nothing.
  const std::string settings_before = util_io::testing::read_file(root / "settings.json");
  Json again = host.call("create_project_cmd", Json{{"path", root.string()}, {"name", "Other"}});
  EXPECT_EQ(again["error"].dump(),
            (Json{{"kind", "io"}, {"message", "A project already exists in " + root.string()}}).dump());
  EXPECT_EQ(util_io::testing::read_file(root / "settings.json"), settings_before);

  Json node = host.call("create_node", Json{{"args", Json{{"kind", "document"}, {"title", "Chapter One"}}}});
  ASSERT_FALSE(not_available(node, "create_node")) << "create_node is not registered in the host";
  ASSERT_EQ(node["ok"], true) << node.dump();
  // The host chooses the file's place, so the later calls use the path it returned.
  const std::string path = node["value"]["disk_path"].get<std::string>();

  // The document's metadata carries the ulid of the node just created, which ties the file to its
  // binder entry.
  Json write_args = Json{{"path", path},
                         {"meta", Json{{"id", node["value"]["ulid"]}, {"title", "Chapter One"}}},
                         {"body", "It was a dark night.\n"},
                         {"expected_hash", ""}};
  Json saved = host.call("write_document_cmd", Json{{"args", write_args}});
  ASSERT_FALSE(not_available(saved, "write_document_cmd")) << "write_document_cmd is not registered in the host";
  ASSERT_EQ(saved["ok"], true) << saved.dump();
  const std::string hash = saved["value"].get<std::string>();
  EXPECT_EQ(hash.size(), 64u);

  Json read = host.call("read_document_cmd", Json{{"path", path}});
  ASSERT_FALSE(not_available(read, "read_document_cmd")) << "read_document_cmd is not registered in the host";
  ASSERT_EQ(read["ok"], true) << read.dump();
  EXPECT_EQ(read["value"]["body"], "It was a dark night.\n");
  // The hash returned by the write must equal the one reported by the read, so a caller may keep
  // either one.
  EXPECT_EQ(read["value"]["content_hash"], hash);
  // Ending the session here, and not in the destructor, lets the test check that the host exited
  // normally.
  EXPECT_EQ(host.finish(), 0);
}

}  // namespace
}  // namespace velmora::app
