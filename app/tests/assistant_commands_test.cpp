// The assistant's management commands through the dispatcher, against the stand-in Ollama
// server the assistant's own tests use.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../../packages/assistant/tests/ollama_stand_in.hpp"
#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/util-io/file_read.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"

namespace velmora::app {
namespace {

using assistant::testing::OllamaStandIn;
using testing::TestApp;
using util_io::testing::write_file;

// The base class and `server` are fully built before the constructor body runs, so the data folder
// exists and the server's address is known by the time the settings are written.
struct Assistant : TestApp {
  OllamaStandIn server;
  // `extra_settings` is spliced in as raw text straight after the closing quote of the address, so
  // a value must bring its own leading comma, such as `, "assistant.chatModel": "x"`. With the
  // empty default the file holds the address alone, written with a trailing slash.
  explicit Assistant(std::string extra_settings = "") {
    write_file(data_dir() / "settings.json",
               R"({"assistant.baseUrl": ")" + server.base() + "/\"" + extra_settings + "}");
    // Must come after the settings file is written, because this call is what carries the server's
    // address into the assistant's configuration.
    configure_services(app);
  }
  Json status() { return call("assistant_get_status").value; }
  // The assistant_status payloads so far.
  std::vector<Json> statuses() {
    std::vector<Json> out;
    for (const auto& e : events->events()) {
      if (e.name == "assistant_status") out.push_back(e.payload);
    }
    return out;
  }
  // Waits (bounded) until a run that began after `from` events ends in ready or error.
  // A run sends ready twice (chat model, then the whole run): the end is a ready or error after
  // which nothing more arrives for a while.
  Json run_end(std::size_t from = 0) {
    // `last` is the number of payloads at the previous poll and `quiet` the number of polls in a
    // row that found an ended run with nothing new. With 10 ms between polls, 15 quiet ones are
    // about 150 ms of silence, and the 1000 rounds cap the wait at roughly 10 s.
    std::size_t last = 0;
    int quiet = 0;
    for (int i = 0; i < 1000; ++i) {
      auto seen = statuses();
      // At least three payloads must follow `from`, so with `from` at 4 the earliest end is seen
      // at 7. The size test stands first because `back()` on an empty vector is undefined.
      const bool ended = seen.size() > from + 2 && (seen.back()["kind"] == "ready" || seen.back()["kind"] == "error");
      quiet = ended && seen.size() == last ? quiet + 1 : 0;
      if (quiet >= 15) return seen.back();
      last = seen.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A timeout gives null, which equals no status object, so the caller's comparison fails
    // instead of the test hanging.
    return Json(nullptr);
  }
  // Time for a run that should not start to show its first event.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
};

// Uses the plain `TestApp` with no settings file and an empty data folder, so the status comes
// from the defaults alone.
TEST(AssistantCommands, AFreshInstallationNeedsAnInstall) {
  TestApp t;
  configure_services(t.app);
  EXPECT_EQ(t.call("assistant_get_status").value, (Json{{"kind", "needs_install"}}));
  const Json catalog = t.call("assistant_model_catalog").value;
  ASSERT_EQ(catalog.size(), 12u);
  // Comparing the dumped text pins the order of the keys and the number format as well as the
  // values.
  EXPECT_EQ(catalog[0].dump(),
            R"({"id":"qwen3:1.7b","display_name":"Qwen3 1.7B","role":"chat","size_gb":1.1,"min_ram_gb":4,)"
            R"("description":"Fastest response; great for quick questions on 4–8 GB RAM machines."})");
  const Json device = t.call("assistant_device_info").value;
  EXPECT_EQ(device["arch"], "x86_64");
  EXPECT_TRUE(device["ram_gb"].is_number_unsigned());
  const Json advice = t.call("assistant_model_info").value;
  // The tier depends on the memory of the machine running the test, so each of the three names is
  // accepted.
  EXPECT_TRUE(advice["ram_tier"] == "LOW" || advice["ram_tier"] == "MEDIUM" || advice["ram_tier"] == "HIGH");
  EXPECT_TRUE(advice.contains("model_id") && advice.contains("download_size_bytes"));
}

TEST(AssistantCommands, LocalModelsAreListedAndRemoved) {
  Assistant t;
  t.server.set_models({"qwen3:1.7b", "nomic-embed-text:latest"});
  EXPECT_EQ(t.call("assistant_list_local_models").value, (Json{"qwen3:1.7b", "nomic-embed-text:latest"}));
  EXPECT_EQ(t.call("assistant_delete_model", Json{{"modelId", "qwen3:1.7b"}}).value, Json(nullptr));
  // In this JSON library a braced single string builds a one-element array, so this expects a list
  // of one name and not a bare string.
  EXPECT_EQ(t.call("assistant_list_local_models").value, (Json{"nomic-embed-text:latest"}));
  // The model is already gone, so the server refuses the second deletion. Its response body
  // appears unchanged at the end of the message, behind the two prefixes.
  Reply unknown = t.call("assistant_delete_model", Json{{"modelId", "qwen3:1.7b"}});
  ASSERT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, (Json{{"kind", "internal"},
                                 {"message", R"(Ollama install failed: delete failed: {"error":"model 'qwen3:1.7b' not found"})"}}));
  EXPECT_FALSE(t.call("assistant_delete_model").ok) << "modelId is required";
}

TEST(AssistantCommands, PullingAModelProvisionsItAndRecordsIt) {
  Assistant t;
  // With an executable in the assistant's folder the run has no archive to fetch. It is written
  // after the services were configured, so it is found when the run starts and not by the startup
  // check.
  write_file(t.data_dir() / "assistant/bin/ollama", "#!/bin/sh\n");
  t.server.set_models({"nomic-embed-text"});
  // The scripted pull is two JSON lines, each ended by a newline: a finished progress report (10
  // of 10), then the success line. The embedding model is already on the server, so the chat model
  // is the one pull that needs a script.
  t.server.script_pull("llama3.2:3b", {"{\"status\":\"pulling\",\"total\":10,\"completed\":10}\n{\"status\":\"success\"}\n"});
  // The null reply says nothing about the outcome of the pull, which has to be read from the
  // status events.
  EXPECT_EQ(t.call("assistant_pull_model", Json{{"modelId", "llama3.2:3b"}}).value, Json(nullptr));
  EXPECT_EQ(t.run_end(), (Json{{"kind", "ready"}}));
  const auto version_file = t.data_dir() / "assistant/assistant.version.json";
  // The version file may appear a little after the last status event, so it is awaited separately,
  // again for about 10 s at most.
  for (int i = 0; i < 1000 && !std::filesystem::exists(version_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(t.status(), (Json{{"kind", "ready"}}));
  // The text is compared byte for byte, including the two-space indentation and the absence of a
  // final newline. A file that did not appear shows up as `<missing>` in the failure output.
  EXPECT_EQ(util_io::read_file_bytes(version_file).value_or("<missing>"),
            "{\n  \"model_id\": \"llama3.2:3b\",\n  \"schema_version\": 1,\n  \"ollama_managed\": false\n}");

  // Ready: an install does nothing.
  const auto before = t.statuses().size();
  EXPECT_EQ(t.call("assistant_install").value, Json(nullptr));
  t.settle();
  EXPECT_EQ(t.statuses().size(), before);
}

TEST(AssistantCommands, NothingStartsWhileADownloadRuns) {
  Assistant t;
  auto& state = t.app->state<AssistantEngineState>();
  // The status is set by hand, with no run behind it. The lock is a temporary that ends with this
  // statement, so the commands called next can take it.
  state.record->lock_ignoring_poison()->status = assistant::AssistantStatus::downloading(5, 10);
  EXPECT_EQ(t.call("assistant_pull_model", Json{{"modelId", "gemma3:4b"}}).value, Json(nullptr));
  EXPECT_EQ(t.call("assistant_install").value, Json(nullptr));
  t.settle();
  // The refused pull must leave the configuration alone too: had it stored its model before
  // looking at the status, this would read gemma3:4b.
  EXPECT_EQ(state.record->lock_ignoring_poison()->config.chat_model, "qwen3:1.7b");
  EXPECT_TRUE(t.statuses().empty());
  EXPECT_EQ(t.call("assistant_cancel_pull").value, Json(nullptr));
  // The cancel command raises the shared flag even though no run is there to notice it.
  EXPECT_TRUE(state.cancel_pull->load());
}

TEST(AssistantCommands, AFailedRunEndsInAnErrorAndCanBeRetried) {
  Assistant t;  // no executable anywhere, the download refused by the stand-in
  auto& state = t.app->state<AssistantEngineState>();
  // Points the download at a path the server answers with 404, which is the status quoted in the
  // expected message.
  state.record->lock_ignoring_poison()->config.archive_url = t.server.url("/missing.tgz");
  EXPECT_EQ(t.call("assistant_install").value, Json(nullptr));
  EXPECT_EQ(t.run_end(), (Json{{"kind", "error"}, {"message", "HTTP error: server answered status 404"}}));
  EXPECT_EQ(t.status()["kind"], "error");
  // The first run already ended in an error, so the second wait has to start from this count.
  // Without it `run_end` could return the first run's error at once and the retry would go
  // unproven.
  const auto before = t.statuses().size();
  EXPECT_EQ(t.call("assistant_install").value, Json(nullptr));
  EXPECT_EQ(t.run_end(before)["kind"], "error") << "an error status lets the install start again";
}

TEST(AssistantCommands, APoisonedStateIsAnErrorNotACrash) {
  Assistant t;
  // Poisons the lock of the shared record, so commands that need the record must answer with an
  // error.
  t.app->state<AssistantEngineState>().record->poison_for_test();
  const Json poisoned{{"kind", "internal"}, {"message", "internal state lock poisoned"}};
  for (const char* name : {"assistant_get_status", "assistant_install", "assistant_list_local_models", "assistant_model_info"}) {
    Reply r = t.call(name);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.value, poisoned) << name;
  }
  EXPECT_EQ(t.call("assistant_pull_model", Json{{"modelId", "qwen3:4b"}}).value, poisoned);
  // Cancelling still succeeds because the flag it sets lies outside the poisoned record.
  EXPECT_EQ(t.call("assistant_cancel_pull").value, Json(nullptr));
}

TEST(AssistantCommands, AnAddressThatIsNotHttpIsIgnored) {
  TestApp t;
  write_file(t.data_dir() / "settings.json", R"({"assistant.baseUrl": "file:///etc"})");
  configure_services(t.app);
  // The `file:` address is dropped without failing startup, and the default local address stays in
  // force.
  EXPECT_EQ(t.app->state<AssistantEngineState>().record->lock_ignoring_poison()->config.server_base,
            "http://127.0.0.1:11434");
}

}  // namespace
}  // namespace velmora::app
