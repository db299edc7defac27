// The server and model calls against the stand-in server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "ollama_stand_in.hpp"
#include "velmora/assistant/ollama.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::assistant {
namespace {

using testing::OllamaStandIn;
using testing::StandInLauncher;
using util_io::testing::TempDir;
using util_io::testing::write_file;

// Short limits so that the failing cases end soon: 3 attempts, 20 ms apart, for a server that does
// not come up. Tests that wait for one particular limit shorten or widen it on their own copy.
ServerTimings quick() {
  ServerTimings t;
  t.start_attempts = 3;
  t.start_interval = std::chrono::milliseconds(20);
  t.alive_timeout = std::chrono::milliseconds(2000);
  t.request_total = std::chrono::milliseconds(5000);
  t.pull_total = std::chrono::milliseconds(10000);
  t.pull_idle = std::chrono::milliseconds(2000);
  return t;
}

// A lookup that knows PATH and nothing else, so the real environment of the test run has no
// influence.
EnvLookup env_with_path(std::string path) {
  return [path](std::string_view name) -> std::optional<std::string> {
    if (name == "PATH") return path;
    return std::nullopt;
  };
}

// A port nothing listens on: a stand-in bound and closed again.
std::string closed_base() {
  std::string base;
  { base = OllamaStandIn().base(); }
  return base;
}

TEST(OllamaServer, AliveOnlyOnA2xxAnswer) {
  OllamaStandIn server;
  EXPECT_TRUE(server_alive(server.base(), quick()));
  // The port still accepts connections but answers 503, which shows that a connection alone does
  // not count as alive.
  server.set_alive(false);
  EXPECT_FALSE(server_alive(server.base(), quick()));
  EXPECT_FALSE(server_alive(closed_base(), quick()));
}

TEST(OllamaServer, StartedWithThePrivateStoreAndTheConfiguredAddress) {
  OllamaStandIn server;
  server.set_alive(false);
  TempDir dir;
  write_file(dir / "bin/ollama", "#!/bin/sh\n");
  OllamaBackend backend;
  backend.data_dir = dir.path();
  // A managed install is what adds the private model folder and the extended PATH to the child's
  // environment.
  backend.managed_install = true;
  StandInLauncher launcher(&server);
  ASSERT_TRUE(ensure_server_running(backend, server.base(), launcher, quick(), env_with_path("/usr/bin")));
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].executable, dir / "bin/ollama");
  EXPECT_EQ(launcher.starts[0].arguments, std::vector<std::string>{"serve"});
  const std::vector<std::pair<std::string, std::string>> env{
      {"OLLAMA_HOST", server.base().substr(7)},
      {"OLLAMA_MODELS", (dir / "models").string()},
      {"PATH", (dir / "bin").string() + ":/usr/bin"}};
  EXPECT_EQ(launcher.starts[0].environment, env);

  // Already alive: nothing is started.
  ASSERT_TRUE(ensure_server_running(backend, server.base(), launcher, quick(), env_with_path("/usr/bin")));
  EXPECT_EQ(launcher.starts.size(), 1u);
}

TEST(OllamaServer, StartFailures) {
  OllamaStandIn server;
  server.set_alive(false);
  TempDir dir;
  OllamaBackend backend;
  backend.data_dir = dir.path();
  StandInLauncher launcher(&server);
  // Neither a private build nor a PATH to search: the call fails before the launcher is asked.
  auto none = ensure_server_running(backend, server.base(), launcher, quick(), env_with_path(""));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "Ollama is not installed");

  write_file(dir / "bin/ollama", "#!/bin/sh\n");
  // The launcher still records the start but returns this text, which comes back as an IO error,
  // without further probes.
  launcher.error = "No such file or directory";
  auto spawn = ensure_server_running(backend, server.base(), launcher, quick(), env_with_path(""));
  ASSERT_FALSE(spawn);
  EXPECT_EQ(spawn.error().text(), "IO error: No such file or directory");

  StandInLauncher silent(&server, false);
  auto late = ensure_server_running(backend, server.base(), silent, quick(), env_with_path(""));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "Ollama server is not running");
  // Each of the three calls probes once before anything else, and only the last goes on to its 3
  // attempts: 1 + 1 + 1 + 3 = 6. The other two fail before waiting for a server.
  EXPECT_EQ(server.count("GET", "/api/tags"), 1u + 1u + 1u + 3u);  // one probe each, three attempts
  EXPECT_EQ(silent.starts[0].environment.size(), 1u) << "only the address for a server that is not ours";
}

// Signal 0 sends nothing and only asks whether the process exists. A child that has ended but was
// not waited for still exists, so ESRCH for a child of this process means that it was reaped.
bool process_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The application's launcher with a real child: bin/ollama hands over to the stand-in program,
// which must find its address in OLLAMA_HOST, run on with its output discarded once started,
// and be reaped when it ends.
TEST(OllamaServer, TheProcessLauncherStartsADetachedServerOnTheConfiguredAddress) {
  // The port was free a moment ago and is now left for the child to bind, so the address is known
  // before the server runs.
  const std::string base = closed_base();
  TempDir dir;
  const auto pid_file = dir / "stand-in.pid";
  write_file(dir / "bin/ollama", "#!/bin/sh\nVELMORA_STAND_IN_PID='" + pid_file.string() + "' exec '" OLLAMA_STAND_IN
                                     "' \"$@\"\n");
  std::filesystem::permissions(dir / "bin/ollama", std::filesystem::perms(0755));
  OllamaBackend backend;
  backend.data_dir = dir.path();
  ServerTimings t = quick();
  // A real process needs time to load and bind: 50 attempts 100 ms apart allow about 5 s.
  t.start_attempts = 50;
  t.start_interval = std::chrono::milliseconds(100);
  ASSERT_TRUE(ensure_server_running(backend, base, *process_launcher(), t, env_with_path("/usr/bin")));
  EXPECT_TRUE(server_alive(base, t));

  int pid = 0;
  std::ifstream(pid_file) >> pid;
  // The value stays 0 if the file could not be read. The test must stop then, because kill() with
  // pid 0 would signal the test's own process group.
  ASSERT_GT(pid, 0);
  // On Linux these links name what the descriptors are open on: 1 is standard output, 2 is
  // standard error.
  const auto out = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/1");
  EXPECT_EQ(out, "/dev/null");
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/2"), "/dev/null");
  // Not waited for: the launcher returned while the server runs on.
  EXPECT_FALSE(process_gone(pid));

  ::kill(pid, SIGTERM);
  // Ending and reaping happen in the background, so the check polls for up to 5 s instead of
  // looking once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!process_gone(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(process_gone(pid)) << "reaped, not left as a zombie";
}

TEST(OllamaModels, PresenceByExactNameOrLatest) {
  OllamaStandIn server;
  // The last name carries two tags on purpose: asking for "qwen3:8b" must not find it, because
  // ":latest" is tried only for a name without a tag. In the same way "llama3.2" means
  // "llama3.2:latest" and does not match "llama3.2:3b".
  server.set_models({"llama3.2:3b", "nomic-embed-text:latest", "qwen3:8b:latest"});
  const std::pair<std::string, bool> cases[] = {
      {"llama3.2:3b", true},   {"llama3.2", false},  {"nomic-embed-text", true},
      {"nomic-embed-text:latest", true}, {"qwen3:8b", false}, {"qwen3:1.7b", false},
  };
  for (const auto& [model, present] : cases) EXPECT_EQ(model_present(server.base(), model, quick()), present) << model;
  // A server that cannot be reached gives plain false, with no error to tell it from a missing
  // model.
  EXPECT_FALSE(model_present(closed_base(), "llama3.2:3b", quick()));
}

TEST(OllamaModels, ListAndDelete) {
  OllamaStandIn server;
  server.set_models({"qwen3:1.7b", "nomic-embed-text:latest"});
  EXPECT_EQ(list_models(server.base(), quick()), (std::vector<std::string>{"qwen3:1.7b", "nomic-embed-text:latest"}));
  ASSERT_TRUE(delete_model(server.base(), "qwen3:1.7b", quick()));
  EXPECT_EQ(server.requests().back().body, R"({"name":"qwen3:1.7b"})");
  EXPECT_EQ(list_models(server.base(), quick()), (std::vector<std::string>{"nomic-embed-text:latest"}));
  // The second delete gets a 404, and the body of that answer is carried into the error text.
  auto unknown = delete_model(server.base(), "qwen3:1.7b", quick());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), R"(Ollama install failed: delete failed: {"error":"model 'qwen3:1.7b' not found"})");
  // Here an unreachable server is an error and not an empty list, unlike the presence check.
  auto down = list_models(closed_base(), quick());
  ASSERT_FALSE(down);
  EXPECT_TRUE(down.error().text().starts_with("HTTP error: ")) << down.error().text();
}

TEST(OllamaModels, PullReportsProgressAcrossChunks) {
  OllamaStandIn server;
  // A progress line cut in the middle, and a line split over three chunks.
  server.script_pull("qwen3:1.7b", {"{\"status\":\"pulling manifest\"}\n{\"status\":\"pulling a\",\"total\":100,",
                                    "\"completed\":40}\n{\"status\":\"pulling a\",\"tot", "al\":100,\"comp",
                                    "leted\":100}\n{\"status\":\"success\"}\n"});
  std::vector<AssistantStatus> seen;
  auto pulled = pull_model(server.base(), "qwen3:1.7b", [&](const AssistantStatus& s) { seen.push_back(s); }, nullptr,
                           quick());
  ASSERT_TRUE(pulled);
  EXPECT_EQ(*pulled, PullOutcome::completed);
  // Two reports from four lines: the manifest and success lines carry no counts. The cut lines
  // must be joined first, or 40 and 100 would be lost.
  EXPECT_EQ(seen, (std::vector<AssistantStatus>{AssistantStatus::downloading(40, 100), AssistantStatus::downloading(100, 100)}));
  EXPECT_EQ(server.requests().back().body, R"({"name":"qwen3:1.7b","stream":true})");
}

// A server that never ends its pull, with progress lines or with one line that never ends,
// holds the pull only until its time limit or a cancel; the endless line is never kept whole.
TEST(OllamaModels, AnEndlessPullEndsAtItsLimitOrOnCancel) {
  struct Case {
    std::string chunk;
    bool cancel_after_first_report;
    std::expected<PullOutcome, std::string> outcome;
  };
  // One complete line, so each repeat of the chunk is a progress report of 1 out of 100.
  const std::string progress = "{\"status\":\"pulling a\",\"total\":100,\"completed\":1}\n";
  // The middle case sends blocks of 64 KiB without a newline, so no line ever ends and no report
  // may come, yet the total limit must still apply.
  const Case cases[] = {
      {progress, false, std::unexpected("HTTP error: request timed out after 1500 ms")},
      {std::string(64 * 1024, 'x'), false, std::unexpected("HTTP error: request timed out after 1500 ms")},
      {progress, true, PullOutcome::cancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chunk.substr(0, 20));
    OllamaStandIn server;
    server.script_endless_pull("qwen3:8b", c.chunk);
    ServerTimings t = quick();
    // Below the idle limit of 2000 ms. Data keeps flowing anyway, so it is the total limit that
    // has to end the pull.
    t.pull_total = std::chrono::milliseconds(1500);
    std::atomic<bool> cancel{false};
    std::size_t reports = 0;
    auto pulled = pull_model(
        server.base(), "qwen3:8b",
        [&](const AssistantStatus& s) {
          EXPECT_EQ(s, AssistantStatus::downloading(1, 100));
          ++reports;
          // The cancel is set from inside the progress callback, while the pull is running, and
          // must end it as cancelled rather than as an error.
          if (c.cancel_after_first_report) cancel = true;
        },
        &cancel, t);
    if (c.outcome) {
      EXPECT_EQ(pulled, *c.outcome);
    } else {
      ASSERT_FALSE(pulled);
      EXPECT_EQ(pulled.error().text(), c.outcome.error());
    }
    if (c.chunk == progress) EXPECT_GT(reports, 0u);
    if (c.chunk != progress) EXPECT_EQ(reports, 0u);
  }
}

TEST(OllamaModels, ARefusedPullIsAFailureNotADownload) {
  OllamaStandIn server;
  // The refusal comes with status 500 and a JSON line; the reason in that line must reach the
  // error text. The unknown model below gets its error in an answer with status 200 instead.
  server.script_pull("gemma3:4b", {"{\"error\":\"no space left on device\"}\n"}, std::nullopt, 500);
  server.script_pull("qwen3:4b", {"{\"status\":\"pulling manifest\"}\n"});  // ends without "success"
  std::vector<AssistantStatus> seen;
  const auto keep = [&](const AssistantStatus& s) { seen.push_back(s); };
  const std::pair<std::string, std::string> refused[] = {
      {"gemma3:4b", "Model not available: gemma3:4b: no space left on device"},
      {"unknown:1b", "Model not available: unknown:1b: pull model manifest: file does not exist"},
  };
  for (const auto& [model, text] : refused) {
    auto pulled = pull_model(server.base(), model, keep, nullptr, quick());
    ASSERT_FALSE(pulled) << model;
    EXPECT_EQ(pulled.error().text(), text);
  }
  // A stream that ends properly counts as completed even without a success line.
  EXPECT_EQ(pull_model(server.base(), "qwen3:4b", keep, nullptr, quick()), PullOutcome::completed);
  // None of these answers carries counts, so the shared callback must not have been called by any
  // of the pulls.
  EXPECT_TRUE(seen.empty());
  auto down = pull_model(closed_base(), "gemma3:4b", keep, nullptr, quick());
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().kind, AssistantError::Kind::http);
}

TEST(OllamaModels, AStalledPullFailsOnItsIdleTimeOut) {
  OllamaStandIn server;
  // The hold index 1 stops the answer after the first chunk: one progress line arrives, then
  // silence on an open connection.
  server.script_pull("qwen3:8b", {"{\"completed\":1,\"total\":9}\n", "{\"status\":\"success\"}\n"}, 1);
  ServerTimings t = quick();
  // Far below the total limit of 10 s, so the idle limit is the one that fires.
  t.pull_idle = std::chrono::milliseconds(300);
  std::vector<AssistantStatus> seen;
  auto pulled = pull_model(server.base(), "qwen3:8b", [&](const AssistantStatus& s) { seen.push_back(s); }, nullptr, t);
  server.release();
  ASSERT_FALSE(pulled);
  EXPECT_EQ(pulled.error().text(), "HTTP error: no data received for 300 ms");
  // The progress sent before the stall was still reported.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace velmora::assistant
