// Provisioning runs against the stand-in server: the status sequences the interface sees, the
// files left in the assistant folder, and the failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "../../language-pack/tests/tar_builder.hpp"
#include "ollama_stand_in.hpp"
#include "velmora/assistant/install_files.hpp"
#include "velmora/assistant/provision.hpp"
#include "velmora/language-pack/download.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::assistant {
namespace {

namespace fs = std::filesystem;
namespace json = util_io::json;
using testing::FileRoute;
using testing::OllamaStandIn;
using testing::StandInLauncher;
using util_io::testing::TempDir;
using util_io::testing::write_file;

std::string read(const fs::path& p) { return util_io::read_file_bytes(p).value_or("<missing>"); }

// The events as short tokens: a kind, "downloading{0,null}" for the start of a pull, and one
// "downloading…" for each run of other progress.
class Events {
 public:
  language_pack::StatusSink sink() {
    return language_pack::StatusSink([this](std::string_view event, const json::Value& payload) {
      std::lock_guard lock(mutex_);
      names_.emplace_back(event);
      payloads_.push_back(json::to_string(payload, json::Style::compact).value());
    });
  }
  std::vector<std::string> tokens() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& p : payloads_) {
      std::string token;
      if (p == R"({"kind":"downloading","downloaded":0,"total":null})") {
        token = "downloading{0,null}";
      } else if (p.starts_with(R"({"kind":"downloading")")) {
        token = "downloading…";
        if (!out.empty() && out.back() == token) continue;
      } else {
        auto v = json::parse(p).value();
        token = v.members()[0].value.as_string();
        if (token == "error") token += ": " + v.members()[1].value.as_string();
      }
      out.push_back(token);
    }
    return out;
  }
  std::vector<std::string> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }
  bool all_named_assistant_status() {
    std::lock_guard lock(mutex_);
    for (const auto& n : names_) {
      if (n != "assistant_status") return false;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> names_;
  std::vector<std::string> payloads_;
};

std::string chat_pull(std::uint64_t total) {
  return "{\"status\":\"pulling\",\"total\":" + std::to_string(total) + ",\"completed\":" + std::to_string(total / 2) +
         "}\n{\"status\":\"pulling\",\"total\":" + std::to_string(total) + ",\"completed\":" + std::to_string(total) +
         "}\n{\"status\":\"success\"}\n";
}

struct Fixture {
  OllamaStandIn server;
  TempDir dir;
  fs::path data = dir / "assistant";
  std::shared_ptr<StandInLauncher> launcher = std::make_shared<StandInLauncher>(&server);
  EngineHandles handles;
  Events events;
  ProvisionEnv env;
  std::string archive = language_pack::testing::make_tar_gz(
      {{"bin/ollama", "#!/bin/sh\nexit 0\n"}, {"lib/ollama/libggml-base.so", std::string(3000, 'L')}});

  Fixture() {
    AssistantConfig config;
    config.data_dir = data;
    config.server_base = server.base();
    config.archive_url = server.url("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz");
    config.archive_sha256 = language_pack::sha256_hex(archive);
    handles.record = std::make_shared<util_io::Guarded<AssistantRecord>>(AssistantRecord{{}, config});
    handles.engine = std::make_shared<util_io::Guarded<OllamaBackend>>(OllamaBackend{config, {}, data, false});
    handles.cancel_pull = std::make_shared<std::atomic<bool>>(false);
    handles.indexing = std::make_shared<std::atomic<bool>>(false);
    handles.launcher = launcher;
    env.timings.server.start_attempts = 3;
    env.timings.server.start_interval = std::chrono::milliseconds(20);
    env.timings.server.pull_total = std::chrono::milliseconds(20000);
    env.timings.download_total = std::chrono::milliseconds(20000);
    env.env = [](std::string_view name) -> std::optional<std::string> {
      if (name == "PATH") return std::string("/nonexistent");
      return std::nullopt;
    };
    server.route_file("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz", FileRoute{200, archive});
  }
  void run() { provision(handles, events.sink(), env); }
  AssistantStatus stored() { return handles.record->lock_ignoring_poison()->status; }
};

TEST(Provision, FromNothingToBothModels) {
  Fixture f;
  f.server.set_alive(false);
  f.server.script_pull("qwen3:1.7b", {chat_pull(1'100'000'000)});
  f.server.script_pull("nomic-embed-text", {chat_pull(274'000'000)});
  util_io::testing::LogCapture logs;
  f.run();
  EXPECT_EQ(f.events.tokens(),
            (std::vector<std::string>{"not_installed", "not_installed", "needs_install", "downloading…", "server_down",
                                      "downloading{0,null}", "downloading…", "ready", "downloading{0,null}",
                                      "downloading…", "ready"}));
  EXPECT_TRUE(f.events.all_named_assistant_status());
  const auto payloads = f.events.payloads();
  const std::string size = std::to_string(f.archive.size());
  EXPECT_NE(std::find(payloads.begin(), payloads.end(),
                      R"({"kind":"downloading","downloaded":)" + size + R"(,"total":)" + size + "}"),
            payloads.end());
  EXPECT_EQ(f.stored(), AssistantStatus::of(AssistantStatus::Kind::ready));

  EXPECT_EQ(read(f.data / "bin/ollama"), "#!/bin/sh\nexit 0\n");
  struct stat st {};
  ASSERT_EQ(::stat((f.data / "bin/ollama").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  ASSERT_EQ(::stat((f.data / "lib/ollama/libggml-base.so").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  EXPECT_FALSE(fs::exists(f.data / "ollama.part"));
  EXPECT_EQ(read(f.data / "ollama-version.json"), "{\n  \"version\": \"v0.30.10-1\"\n}");
  EXPECT_EQ(read(f.data / "assistant.version.json"),
            "{\n  \"model_id\": \"qwen3:1.7b\",\n  \"schema_version\": 1,\n  \"ollama_managed\": true\n}");
  ASSERT_EQ(f.launcher->starts.size(), 1u);
  EXPECT_EQ(f.launcher->starts[0].executable, f.data / "bin/ollama");
  EXPECT_EQ(f.server.models(), (std::vector<std::string>{"qwen3:1.7b", "nomic-embed-text"}));
  EXPECT_EQ(f.handles.engine->lock_ignoring_poison()->status, AssistantStatus::of(AssistantStatus::Kind::ready));
  EXPECT_GE(logs.count(util_io::LogLevel::info, "assistant"), 5u);
}

TEST(Provision, ExecutableFoundAndChatModelPresent) {
  Fixture f;
  write_file(f.data / "bin/ollama", "#!/bin/sh\n");
  f.server.set_models({"qwen3:1.7b"});
  f.run();
  EXPECT_EQ(f.events.tokens(),
            (std::vector<std::string>{"not_installed", "not_installed", "server_down", "ready", "ready"}));
  EXPECT_EQ(f.server.count("POST", "/api/pull"), 0u) << "the embedding model is not examined on this path";
  EXPECT_TRUE(f.launcher->starts.empty());
  EXPECT_EQ(read(f.data / "assistant.version.json"),
            "{\n  \"model_id\": \"qwen3:1.7b\",\n  \"schema_version\": 1,\n  \"ollama_managed\": false\n}");
}

TEST(Provision, TheVersionFileRecordsTheModelOfTheRunsStart) {
  Fixture f;
  write_file(f.data / "bin/ollama", "#!/bin/sh\n");
  f.handles.record->lock_ignoring_poison()->config.chat_model = "llama3.2:3b";
  f.handles.record->lock_ignoring_poison()->config.embedding_model = "llama3.2:3b";
  f.server.script_pull("llama3.2:3b", {chat_pull(2'000'000'000)});
  f.run();
  EXPECT_EQ(f.events.tokens(), (std::vector<std::string>{"not_installed", "not_installed", "server_down",
                                                         "downloading{0,null}", "downloading…", "ready", "ready"}));
  EXPECT_EQ(f.server.count("POST", "/api/pull"), 1u) << "one model named twice is pulled once";
  EXPECT_NE(read(f.data / "assistant.version.json").find("\"model_id\": \"llama3.2:3b\""), std::string::npos);
}

TEST(Provision, AModelTheServerRefusesEndsInAnError) {
  Fixture f;
  write_file(f.data / "bin/ollama", "#!/bin/sh\n");
  f.run();  // nothing scripted: the stand-in answers the pull with an error object
  EXPECT_EQ(f.events.tokens(),
            (std::vector<std::string>{"not_installed", "not_installed", "server_down", "downloading{0,null}",
                                      "error: Model not available: qwen3:1.7b: pull model manifest: file does not exist"}));
  EXPECT_FALSE(fs::exists(f.data / "assistant.version.json"));
}

TEST(Provision, ADigestMismatchLeavesNoPartFile) {
  Fixture f;
  const std::string pinned(64, 'a');
  f.handles.record->lock_ignoring_poison()->config.archive_sha256 = pinned;
  f.run();
  const std::string message = "Ollama install failed: SHA-256 mismatch: expected " + pinned + ", got " +
                              language_pack::sha256_hex(f.archive);
  EXPECT_EQ(f.events.tokens(), (std::vector<std::string>{"not_installed", "not_installed", "needs_install",
                                                         "downloading…", "error: " + message}));
  EXPECT_EQ(f.stored(), AssistantStatus::error(message));
  EXPECT_FALSE(fs::exists(f.data / "ollama.part"));
  EXPECT_FALSE(fs::exists(f.data / "bin/ollama"));
  EXPECT_FALSE(fs::exists(f.data / "assistant.version.json"));
}

TEST(Provision, DownloadFailures) {
  struct Case {
    FileRoute route;
    std::string message;
    std::chrono::milliseconds idle{300}, total{600'000};
    bool part_left = true;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {FileRoute{404, "Not Found"}, "HTTP error: server answered status 404", milliseconds(300), milliseconds(600'000), false},
      {FileRoute{200, std::string(4096, 'x'), milliseconds(3000)}, "HTTP error: no data received for 300 ms"},
      // The total stays an outer bound behind the idle time-out.
      {FileRoute{200, std::string(4096, 'x'), milliseconds(3000)}, "HTTP error: request timed out after 500 ms",
       milliseconds(2000), milliseconds(500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Fixture f;
    f.env.timings.download_idle = c.idle;
    f.env.timings.download_total = c.total;
    f.server.route_file("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz", c.route);
    f.run();
    const auto tokens = f.events.tokens();
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), "error: " + c.message);
    EXPECT_EQ(tokens[2], "needs_install");
    EXPECT_EQ(fs::exists(f.data / "ollama.part"), c.part_left) << "an error page is never written";
  }
}

// A peer that sends more than any server build (without a length, or announcing one) is cut
// off at the limit instead of filling the disk until the time limit; nothing it sent is kept.
TEST(Provision, AnOversizeDownloadIsRefusedAtTheLimit) {
  const std::uint64_t limit = 256 * 1024;
  FileRoute endless{200, std::string(16 * 1024, 'x')};
  endless.endless = true;
  FileRoute claimed{200, std::string(1024, 'x')};
  claimed.announced = limit + 1;
  for (const auto& route : {endless, claimed}) {
    SCOPED_TRACE(route.endless ? "endless" : "announced");
    Fixture f;
    f.env.timings.download_max_bytes = limit;
    f.env.timings.download_total = std::chrono::milliseconds(10'000);
    f.server.route_file("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz", route);
    f.run();
    const auto tokens = f.events.tokens();
    ASSERT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.back(), "error: HTTP error: response larger than 262144 bytes");
    EXPECT_FALSE(fs::exists(f.data / "ollama.part"));
    EXPECT_FALSE(fs::exists(f.data / "bin/ollama"));
  }
}

TEST(Provision, AnUnsafeArchiveIsNotUnpacked) {
  Fixture f;
  f.archive = language_pack::testing::make_tar_gz({{"bin/ollama", "x"}, {"bin/../../../evil", "x"}});
  f.handles.record->lock_ignoring_poison()->config.archive_sha256 = language_pack::sha256_hex(f.archive);
  f.server.route_file("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz", FileRoute{200, f.archive});
  f.run();
  EXPECT_EQ(f.events.tokens().back(),
            "error: Ollama install failed: archive entry 1: name with \"..\" bin/../../../evil");
  EXPECT_TRUE(fs::exists(f.data / "ollama.part")) << "kept after a failed unpack";
  EXPECT_FALSE(fs::exists(f.dir / "evil"));
  EXPECT_FALSE(fs::exists(f.data / "ollama-version.json"));
}

// Bytes that do not compress, so that a cut in the compressed archive falls inside their entry.
std::string noise(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 2463534242u;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

TEST(Provision, AnUnpackCutShortLeavesNoServerAndTheNextRunInstallsAgain) {
  Fixture f;
  f.server.set_alive(false);
  f.server.set_models({"qwen3:1.7b"});
  const std::string route = "/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz";
  const std::string whole = language_pack::testing::make_tar_gz(
      {{"bin/ollama", "#!/bin/sh\nexit 0\n"}, {"lib/ollama/libggml-base.so", noise(256 * 1024)}});
  const std::string cut = whole.substr(0, whole.size() * 3 / 4);
  f.server.route_file(route, FileRoute{200, cut});
  f.handles.record->lock_ignoring_poison()->config.archive_sha256 = language_pack::sha256_hex(cut);
  f.run();
  const auto tokens = f.events.tokens();
  ASSERT_FALSE(tokens.empty());
  EXPECT_TRUE(tokens.back().starts_with("error: Ollama install failed: ")) << tokens.back();
  EXPECT_FALSE(fs::exists(f.data / "bin/ollama")) << "a half install is no server to start";
  EXPECT_FALSE(fs::exists(f.data / "ollama-version.json"));
  EXPECT_TRUE(f.launcher->starts.empty());

  f.server.route_file(route, FileRoute{200, whole});
  f.handles.record->lock_ignoring_poison()->config.archive_sha256 = language_pack::sha256_hex(whole);
  Events second;
  provision(f.handles, second.sink(), f.env);
  EXPECT_EQ(second.tokens().back(), "ready");
  EXPECT_EQ(f.server.count("GET", route), 2u) << "downloaded again";
  EXPECT_EQ(read(f.data / "lib/ollama/libggml-base.so").size(), 256u * 1024);
  ASSERT_EQ(f.launcher->starts.size(), 1u);
  EXPECT_EQ(f.launcher->starts[0].environment[1].first, "OLLAMA_MODELS") << "started as the private install";
}

TEST(Provision, AnotherProgramOnThePortDoesNotMakeTheAssistantReady) {
  Fixture f;
  write_file(f.data / "bin/ollama", "#!/bin/sh\n");
  f.server.set_stranger(true);  // answers 200 to everything, pulls included
  f.run();
  EXPECT_EQ(f.events.tokens(),
            (std::vector<std::string>{"not_installed", "not_installed", "server_down", "downloading{0,null}",
                                      "error: Model not available: qwen3:1.7b: the server ended the pull without the model"}));
  EXPECT_FALSE(fs::exists(f.data / "assistant.version.json"));
}

TEST(Provision, CancellingTheChatPull) {
  Fixture f;
  write_file(f.data / "bin/ollama", "#!/bin/sh\n");
  f.server.script_pull("qwen3:1.7b",
                       {"{\"status\":\"pulling\",\"total\":100,\"completed\":10}\n",
                        "{\"status\":\"pulling\",\"total\":100,\"completed\":20}\n", "{\"status\":\"success\"}\n"},
                       1);
  std::thread run([&] { f.run(); });
  for (int i = 0; i < 500 && !f.server.holding(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(f.server.holding());
  f.handles.cancel_pull->store(true);
  f.server.release();
  run.join();
  EXPECT_EQ(f.events.tokens(),
            (std::vector<std::string>{"not_installed", "not_installed", "server_down", "downloading{0,null}",
                                      "downloading…", "server_down", "error: Internal error: Download cancelled"}));
  EXPECT_EQ(f.handles.engine->lock_ignoring_poison()->status, AssistantStatus::of(AssistantStatus::Kind::server_down));
  EXPECT_FALSE(fs::exists(f.data / "assistant.version.json"));

  // The next run clears the flag and starts again.
  f.server.script_pull("qwen3:1.7b", {chat_pull(100)});
  f.server.set_models({"nomic-embed-text:latest"});
  Events second;
  provision(f.handles, second.sink(), f.env);
  EXPECT_FALSE(f.handles.cancel_pull->load());
  EXPECT_EQ(second.tokens().back(), "ready");
}

TEST(Provision, CancellingTheServerDownload) {
  Fixture f;
  f.server.route_file("/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz",
                      FileRoute{200, f.archive, std::chrono::milliseconds(1500)});
  std::thread run([&] { f.run(); });
  auto downloading = [&] {
    for (const auto& t : f.events.tokens()) {
      if (t == "downloading…") return true;
    }
    return false;
  };
  for (int i = 0; i < 500 && !downloading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(downloading());
  f.handles.cancel_pull->store(true);
  run.join();
  EXPECT_EQ(f.events.tokens(), (std::vector<std::string>{"not_installed", "not_installed", "needs_install", "downloading…",
                                                         "needs_install", "error: Internal error: Download cancelled"}));
  EXPECT_FALSE(fs::exists(f.data / "ollama.part")) << "the part file is cleaned up";
  EXPECT_FALSE(fs::exists(f.data / "bin/ollama"));
  EXPECT_FALSE(fs::exists(f.data / "assistant.version.json"));
}

TEST(Provision, ACurrentMarkerWithoutAnExecutable) {
  Fixture f;
  write_file(f.data / "ollama-version.json", R"({"version": "v0.30.10-1"})");
  f.server.set_alive(false);
  util_io::testing::LogCapture logs;
  f.run();
  EXPECT_EQ(f.events.tokens(), (std::vector<std::string>{"not_installed", "not_installed", "needs_install",
                                                         "error: Ollama is not installed"}));
  EXPECT_EQ(f.server.count("GET", "/releases/v0.30.10/ollama-v0.30.10-linux-amd64.tgz"), 0u);
  bool logged = false;
  for (const auto& r : logs.records()) logged |= r.message == "[assistant] private Ollama v0.30.10-1 already provisioned";
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace velmora::assistant
