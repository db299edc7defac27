/*
 * Checks what `configure_services` makes of the application's states at startup from the files and
 * settings it finds. Most tests build a `Startup`, which installs recording engine services and
 * copies the dictionary catalogue into the data folder. They then lay down files, run the
 * configuration and read the states and the captured log. Files, settings and preset states must
 * be in place before that call, because it is what reads them. The rclone start runs in the
 * background and blocks until the test releases it, so a test that joins the runtime has to
 * release it first. The last test starts the command host as a separate process instead.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "test_app.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/util-io/testing/log_capture.hpp"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;
using util_io::LogLevel;
using util_io::testing::LogCapture;
using util_io::testing::write_file;

// The stand-ins, except that the assistant's binary is looked for only in its data folder (never
// on the machine's PATH), the identity and the rclone start are recorded, and the rclone start
// waits until the test lets it go.
class RecordingEngines : public EngineServices {
 public:
  // The folder passed in is the assistant's own and not the application's, so the tests place the
  // file at assistant/bin/ollama.
  bool ollama_binary_present(const fs::path& data_dir) override { return fs::exists(data_dir / "bin" / "ollama"); }
  bool assistant_busy(AssistantEngineState&) override { return busy; }
  void init_installer_id(const fs::path& data_dir) override { identity_dirs.push_back(data_dir); }
  // Reports that the start was reached, then blocks until `release` is called. Waiting on a
  // predicate means that a release made earlier is not lost: `released` is already true and the
  // call returns at once.
  void auto_start(const AppHandle&, RcloneState&) override {
    std::unique_lock lock(mutex);
    started = true;
    // Wakes a test inside `wait_started`. That test can go on once the wait below gives up the
    // mutex.
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Returns true at once if the start has already happened, and false if the time runs out.
  bool wait_started() {
    std::unique_lock lock(mutex);
    // A bound against a start that never comes, not a measure of speed.
    return changed.wait_for(lock, std::chrono::seconds(60), [this] { return started; });
  }

  bool busy = false;
  // One entry for each call, so the tests can check how often the identity was set up as well as
  // where.
  std::vector<fs::path> identity_dirs;
  std::mutex mutex;
  // Serves both directions, the start and the release, so each waiter checks its own flag and the
  // notifier wakes them all.
  std::condition_variable changed;
  bool started = false;
  bool released = false;
};

struct Startup : TestApp {
  // Shared with the application, so the test can still reach the flags and records after handing
  // the object over.
  std::shared_ptr<RecordingEngines> engines = std::make_shared<RecordingEngines>();
  Startup() {
    // Has to happen before the services are configured, or the startup would use the engines the
    // application already had.
    install_engine_services(*app, engines);
    shipped_catalogue();
  }
  // Runs before the base class is destroyed, so a start that is still blocked can finish before
  // the application goes away.
  ~Startup() { engines->release(); }
  fs::path data(std::string_view rel) const { return data_dir() / rel; }
  void settings(std::string_view json) const { write_file(data("settings.json"), json); }
  void shipped_catalogue() const {
    fs::create_directories(data("resources") / "dictionary-catalog");
    // Without an overwrite option this copy throws if the target exists, so it can run once per
    // data folder.
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "app/resources/dictionary-catalog/catalog.json",
                  data("resources") / "dictionary-catalog" / "catalog.json");
  }
  // Returns a copy, so the lock is released on return and a test can look at the record while
  // other code takes the lock again.
  AssistantRecord assistant() const {
    auto r = app->state<AssistantEngineState>().record->lock_ignoring_poison();
    return *r;
  }
  // The jar's folder is fixed at 6.6 while the version file takes the argument, so passing "6.5"
  // gives an installation whose recorded version is not the expected one. In the format string the
  // doubled braces print as single ones.
  void install_languagetool(std::string_view version) const {
    write_file(data("languagetool/dist/LanguageTool-6.6/languagetool-server.jar"), "jar");
    write_file(data("languagetool/version.json"),
               fmt::format(R"({{"lt_version": "{}", "lt_sha256": "", "java_path": "/usr/bin/java", "using_system_java": true}})",
                           version));
  }
  // Provides both parts, the executable and the version record. The tests place no real program
  // here, because the start is recorded and not run.
  void install_rclone() const {
    write_file(data("rclone/bin/rclone"), "#!/bin/sh\n");
    write_file(data("rclone/version.json"), R"({"rclone_version": "v1.74.3", "sha256": ""})");
  }
  // Matches the level exactly and keeps the order of logging, so the result can be compared with a
  // complete list.
  std::vector<std::string> messages(const LogCapture& logs, LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& r : logs.records()) {
      if (r.level == level) out.push_back(r.message);
    }
    return out;
  }
};

template <typename State>
LanguageEngine language_engine(TestApp& t) {
  return *t.app->state<State>().engine->lock_ignoring_poison();
}

TEST(ConfigureServices, first_start_with_nothing_installed_gives_every_engine_its_folder) {
  Startup t;
  // Must exist before the call whose messages it is to record.
  LogCapture logs;
  configure_services(t.app);

  EXPECT_TRUE(fs::is_directory(t.data_dir()));
  // Each engine gets its own folder below the data folder, and language packs a further one for
  // each language, such as thesaurus/en.
  EXPECT_EQ(t.app->state<LanguageToolState>().config->lock_ignoring_poison()->install_dir, t.data("languagetool"));
  EXPECT_EQ(t.app->state<LanguageToolState>().status->lock_ignoring_poison()->kind, LanguageToolStatus::Kind::not_installed);
  EXPECT_EQ(t.app->state<RcloneState>().config->lock_ignoring_poison()->install_dir, t.data("rclone"));
  EXPECT_EQ(t.app->state<RcloneState>().status->lock_ignoring_poison()->kind, RcloneStatus::Kind::not_installed);

  EXPECT_EQ(t.app->state<ThesaurusEnState>().engine->lock_ignoring_poison()->config.data_dir, t.data("thesaurus/en"));
  EXPECT_EQ(t.app->state<ThesaurusEsState>().engine->lock_ignoring_poison()->config.data_dir, t.data("thesaurus/es"));
  EXPECT_EQ(t.app->state<LemmatizationEsState>().engine->lock_ignoring_poison()->config.data_dir,
            t.data("lemmatization/es"));
  EXPECT_EQ(t.app->state<RhymeEnState>().engine->lock_ignoring_poison()->config.data_dir, t.data("rhyme/en"));
  EXPECT_EQ(t.app->state<PosEsState>().engine->lock_ignoring_poison()->config.data_dir, t.data("pos/es"));
  EXPECT_EQ(t.app->state<ThesaurusEnState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::not_installed);
  EXPECT_EQ(t.app->state<RhymeEnState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::not_installed);
  EXPECT_EQ(t.app->state<RhymeEsState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::ready);  // no pack to install

  const AssistantRecord assistant = t.assistant();
  EXPECT_EQ(assistant.config.data_dir, t.data("assistant"));
  EXPECT_EQ(assistant.status.kind, AssistantStatus::Kind::needs_install);
  EXPECT_EQ(assistant.config.chat_model, "qwen3:1.7b");
  EXPECT_EQ(assistant.config.embedding_model, "nomic-embed-text");

  // This lock is held to the end of the test, so nothing further down may lock the same record
  // again.
  auto ambient = t.app->state<FocusNoiseState>().record->lock_ignoring_poison();
  EXPECT_EQ(ambient->config.folder, t.data("ambient-sounds"));
  EXPECT_EQ(ambient->status.kind, AmbientSoundsStatus::Kind::not_installed);

  // The identity is set up exactly once, in the data folder itself and not in an engine's
  // subfolder.
  EXPECT_EQ(t.engines->identity_dirs, std::vector<fs::path>{t.data_dir()});
  EXPECT_TRUE(t.app->state<CloudSyncState>().connection->lock_ignoring_poison()->remote_name.empty());
  EXPECT_FALSE(t.engines->started);

  auto spelling = t.app->state<SpellcheckState>().record->lock_ignoring_poison();
  EXPECT_EQ(spelling->installed_dir, t.data("dictionaries"));
  // Installed dictionaries are looked for in the data folder, while the built-in ones and the
  // catalogue come from the resources.
  EXPECT_EQ(spelling->builtin_dir, t.data("resources/dictionaries"));
  EXPECT_EQ(spelling->catalog_path, t.data("resources/dictionary-catalog/catalog.json"));
  ASSERT_FALSE(spelling->catalog.empty());
  EXPECT_EQ(spelling->catalog.front().code, "de");
  EXPECT_EQ(spelling->catalog.front().upstream_dir, "de_DE");
  // A SHA-256 digest is 32 bytes, which makes 64 hexadecimal digits.
  EXPECT_EQ(spelling->catalog.front().aff_sha256.size(), 64u);

  EXPECT_EQ(logs.count(LogLevel::warn), 0u);
  EXPECT_EQ(logs.count(LogLevel::error), 0u);
  // The whole list is compared, so one more informational message during a first start would fail
  // here.
  EXPECT_EQ(t.messages(logs, LogLevel::info),
            (std::vector<std::string>{
                "[assistant] probe: binary_present=false private_install=false data_dir=" + t.data("assistant").string(),
                "[assistant] probe: state=NeedsInstall engine_managed_install=false"}));
  EXPECT_FALSE(fs::exists(t.data("settings.json")));  // read, never written
}

TEST(ConfigureServices, installed_packs_are_found_where_the_engines_keep_them) {
  Startup t;
  t.install_languagetool("6.6");
  t.install_rclone();
  // The files alone do not make a pack installed. The thesaurus gets its marker below and becomes
  // ready, while the lemmatiser gets none and stays not installed.
  for (const char* file : {"thesaurus/en/en.db", "lemmatization/en/en.lemma.fst"}) {
    write_file(t.data(file), "x");
  }
  // Unlike the "x" files above, this has to be a model that can be parsed, because startup loads
  // it and logs that it did.
  write_file(t.data("pos/es/es.pos.json"), R"({"weights":{},"classes":["NOUN"],"tags":{}})");
  write_file(t.data("pos/es/es.pos.version.json"),
             R"({"lang": "es", "source_sha256": ")" +
                 t.app->state<PosEsState>().engine->lock_ignoring_poison()->config.sha256 + R"(", "schema_version": 1})");
  // The thesaurus counts as installed only with a marker of the pinned digest.
  const std::string pinned = t.app->state<ThesaurusEnState>().engine->lock_ignoring_poison()->config.sha256;
  write_file(t.data("thesaurus/en/en.version.json"),
             R"({"lang": "en", "source_sha256": ")" + pinned + R"(", "schema_version": 2})");
  const std::string digest = t.app->state<FocusNoiseState>().record->lock_ignoring_poison()->config.bundle.sha256;
  write_file(t.data("ambient-sounds/.version.json"), R"({"sha256": ")" + digest + R"("})");
  // An empty file is enough, since the presence check asks only whether the path exists.
  write_file(t.data("assistant/bin/ollama"), "");
  write_file(t.data("assistant/ollama-version.json"), R"({"version": "v0.30.10-1"})");
  // Ambient sounds replace whatever status they had, an error's message included.
  t.app->state<FocusNoiseState>().record->lock_ignoring_poison()->status = AmbientSoundsStatus{AmbientSoundsStatus::Kind::error, {}, "old"};
  LogCapture logs;
  configure_services(t.app);

  // Installed but not running is reported as stopped, for rclone as well as for LanguageTool.
  EXPECT_EQ(t.app->state<LanguageToolState>().status->lock_ignoring_poison()->kind, LanguageToolStatus::Kind::stopped);
  EXPECT_EQ(t.app->state<RcloneState>().status->lock_ignoring_poison()->kind, RcloneStatus::Kind::stopped);
  EXPECT_EQ(t.app->state<ThesaurusEnState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::ready);
  EXPECT_EQ(t.app->state<ThesaurusEsState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::not_installed);
  EXPECT_EQ(t.app->state<PosEsState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::ready);
  EXPECT_EQ(t.app->state<LemmatizationEnState>().engine->lock_ignoring_poison()->status.kind,
            language_pack::EngineStatus::Kind::not_installed);  // pack incomplete
  auto ambient = t.app->state<FocusNoiseState>().record->lock_ignoring_poison();
  EXPECT_EQ(ambient->status.kind, AmbientSoundsStatus::Kind::ready);
  // The old error text must go along with the error status.
  EXPECT_EQ(ambient->status.message, "");
  // The executable is there but no file records an installed model, so the assistant is not ready.
  // The engine's version file alone is enough to mark the installation as managed.
  EXPECT_EQ(t.assistant().status.kind, AssistantStatus::Kind::server_down);
  EXPECT_TRUE(t.app->state<AssistantEngineState>().engine->lock_ignoring_poison()->managed_install);
  const auto infos = t.messages(logs, LogLevel::info);
  EXPECT_NE(std::find(infos.begin(), infos.end(), "[pos] model loaded for es"), infos.end());
  EXPECT_NE(std::find(infos.begin(), infos.end(), "[assistant] probe: state=ServerDown engine_managed_install=true"),
            infos.end());
}

TEST(ConfigureServices, an_installed_tool_keeps_a_status_it_already_had) {
  // Finding the tool lifts "not installed" to "stopped" and leaves other statuses as they were. A
  // recorded version of 6.5 is treated as not installed, even over an earlier "ready".
  struct Case {
    std::string installed_version;
    LanguageToolStatus::Kind before;
    LanguageToolStatus::Kind after;
  };
  const Case cases[] = {
      {"6.6", LanguageToolStatus::Kind::not_installed, LanguageToolStatus::Kind::stopped},
      {"6.6", LanguageToolStatus::Kind::stopped, LanguageToolStatus::Kind::stopped},
      {"6.6", LanguageToolStatus::Kind::ready, LanguageToolStatus::Kind::ready},
      {"6.5", LanguageToolStatus::Kind::ready, LanguageToolStatus::Kind::not_installed},
  };
  for (const auto& c : cases) {
    Startup t;
    t.install_languagetool(c.installed_version);
    // The earlier status is set before configuring, as if the services were being configured a
    // second time.
    t.app->state<LanguageToolState>().status->lock_ignoring_poison()->kind = c.before;
    t.install_rclone();
    t.app->state<RcloneState>().status->lock_ignoring_poison()->kind = RcloneStatus::Kind::ready;
    configure_services(t.app);
    EXPECT_EQ(t.app->state<LanguageToolState>().status->lock_ignoring_poison()->kind, c.after) << c.installed_version;
    EXPECT_EQ(t.app->state<RcloneState>().status->lock_ignoring_poison()->kind, RcloneStatus::Kind::ready);
  }
}

TEST(ConfigureServices, assistant_models_from_the_settings_follow_the_catalogue_role) {
  struct Case {
    // `settings` is the text of the whole file; the other fields are the models in use afterwards
    // and the assistant's exact warnings.
    std::string settings;
    std::string chat, embedding;
    std::vector<std::string> warnings;
    bool kept_aside = false;  // a file that holds no settings is kept aside, with its own warning
  };
  // A model the catalogue lists under the other role is refused with a warning and the default
  // stays. The name my-own:3b passes without one. An empty string and the number 7 are ignored
  // silently, as if the setting were absent.
  const Case cases[] = {
      {R"({"assistant.chatModel": "nomic-embed-text"})", "qwen3:1.7b", "nomic-embed-text",
       {"[assistant] ignoring assistant.chatModel='nomic-embed-text' — role is embedding, expected 'chat'"}},
      {R"({"assistant.chatModel": "my-own:3b", "assistant.embeddingModel": "mxbai-embed-large"})", "my-own:3b",
       "mxbai-embed-large", {}},
      {R"({"assistant.chatModel": "qwen3:8b", "assistant.embeddingModel": "qwen3:4b"})", "qwen3:8b",
       "nomic-embed-text",
       {"[assistant] ignoring assistant.embeddingModel='qwen3:4b' — role is chat, expected 'embedding'"}},
      {R"({"assistant.chatModel": "", "assistant.embeddingModel": 7})", "qwen3:1.7b", "nomic-embed-text", {}},
      {R"(not a settings file)", "qwen3:1.7b", "nomic-embed-text", {}, true},
  };
  for (const auto& c : cases) {
    Startup t;
    t.settings(c.settings);
    LogCapture logs;
    configure_services(t.app);
    EXPECT_EQ(t.assistant().config.chat_model, c.chat) << c.settings;
    EXPECT_EQ(t.assistant().config.embedding_model, c.embedding) << c.settings;
    EXPECT_EQ(logs.count(LogLevel::warn, "velmora_app::settings"), c.kept_aside ? 1u : 0u) << c.settings;
    std::vector<std::string> warned = t.messages(logs, LogLevel::warn);
    // The settings reader's own warnings were counted just above; removing them leaves the
    // assistant's warnings to compare.
    std::erase_if(warned, [](const std::string& m) { return m.starts_with("settings: "); });
    EXPECT_EQ(warned, c.warnings) << c.settings;
    EXPECT_EQ(logs.count(LogLevel::error), 0u);
  }
}

// The assistant reports ready only when its installed model is the chat model it will use, the
// one the settings chose. (Judged before the settings were applied, a writer who picked another
// model would be told the assistant is ready for a model it does not have.)
TEST(ConfigureServices, assistant_is_ready_only_for_the_configured_chat_model) {
  // `installed_model` and `schema` go into the assistant's version file, while the settings decide
  // which model is wanted.
  struct Case {
    std::string settings;
    std::string installed_model;
    std::uint64_t schema;
    AssistantStatus::Kind expected;
  };
  // With qwen3:8b chosen and qwen3:1.7b recorded the result is "server down", and with qwen3:8b in
  // both it is "ready". The last case has the right model but schema version 2, which is not
  // accepted.
  const Case cases[] = {
      {"{}", "qwen3:1.7b", 1, AssistantStatus::Kind::ready},
      {R"({"assistant.chatModel": "qwen3:8b"})", "qwen3:1.7b", 1, AssistantStatus::Kind::server_down},
      {R"({"assistant.chatModel": "qwen3:8b"})", "qwen3:8b", 1, AssistantStatus::Kind::ready},
      {"{}", "qwen3:1.7b", 2, AssistantStatus::Kind::server_down},
  };
  for (const auto& c : cases) {
    Startup t;
    t.settings(c.settings);
    write_file(t.data("assistant/bin/ollama"), "");
    write_file(t.data("assistant/assistant.version.json"),
               fmt::format(R"({{"schema_version": {}, "ollama_managed": true, "model_id": "{}"}})", c.schema,
                           c.installed_model));
    configure_services(t.app);
    EXPECT_EQ(t.assistant().status.kind, c.expected) << c.settings << " " << c.installed_model;
    // The version file decides whether the installation is the application's own.
    EXPECT_TRUE(t.app->state<AssistantEngineState>().engine->lock_ignoring_poison()->managed_install);
  }
}

TEST(ConfigureServices, a_busy_assistant_is_not_probed_but_still_checked_for_readiness) {
  Startup t;
  t.engines->busy = true;
  write_file(t.data("assistant/bin/ollama"), "");
  // Sets the status a running download would have, so the test can tell whether startup overwrites
  // it.
  t.app->state<AssistantEngineState>().record->lock_ignoring_poison()->status.kind = AssistantStatus::Kind::downloading;
  LogCapture logs;
  configure_services(t.app);
  EXPECT_EQ(t.assistant().status.kind, AssistantStatus::Kind::downloading);
  EXPECT_EQ(t.assistant().config.data_dir, t.data("assistant"));
  // No probe messages means that the probe was skipped and not merely that its result was dropped.
  // The folder is configured all the same, as the line before shows.
  EXPECT_TRUE(t.messages(logs, LogLevel::info).empty());

  write_file(t.data("assistant/assistant.version.json"), R"({"schema_version": 1, "ollama_managed": false, "model_id": "qwen3:1.7b"})");
  // A second configuration with the engine still busy. The version file now names the default chat
  // model, and that alone turns "downloading" into "ready".
  configure_services(t.app);
  EXPECT_EQ(t.assistant().status.kind, AssistantStatus::Kind::ready);
}

TEST(ConfigureServices, a_saved_remote_is_restored_and_rclone_started_without_waiting) {
  Startup t;
  t.install_rclone();
  t.settings(R"({"cloudSync.remoteName": "gdrive", "cloudSync.remoteBase": "Novels"})");
  // Left over from an earlier connection; restoring one must clear it.
  t.app->state<CloudSyncState>().connection->lock_ignoring_poison()->bookkeeping["old"] = Json(1);
  LogCapture logs;
  configure_services(t.app);  // returns while the start is still held back
  {
    auto connection = t.app->state<CloudSyncState>().connection->lock_ignoring_poison();
    EXPECT_EQ(connection->remote_name, "gdrive");
    EXPECT_EQ(connection->remote_base, std::optional<std::string>("Novels"));
    EXPECT_TRUE(connection->bookkeeping.empty());
  }
  EXPECT_EQ(t.messages(logs, LogLevel::info).back(), "cloud-sync: restored connection to remote 'gdrive' (base 'Novels')");
  // Reached while the start is still blocked; the fixture's destructor lets it go.
  EXPECT_TRUE(t.engines->wait_started());
}

TEST(ConfigureServices, a_remote_is_restored_only_with_a_name_and_a_base) {
  struct Case {
    std::string settings;
    bool rclone_installed;
    bool rclone_ready;
    // An empty string and no value mean different things here: "" is a valid base, the top of the
    // remote, and is restored.
    std::optional<std::string> base;  // restored connection's base; none: no connection
    bool started;
  };
  // The first three cases lack a usable name or base, so nothing is restored. In the last two the
  // connection is restored but rclone is not started, once because it is missing and once because
  // it is already ready.
  const Case cases[] = {
      {R"({"cloudSync.remoteName": "gdrive"})", true, false, std::nullopt, false},
      {R"({"cloudSync.remoteName": "", "cloudSync.remoteBase": "Novels"})", true, false, std::nullopt, false},
      {R"({"cloudSync.remoteName": "gdrive", "cloudSync.remoteBase": 3})", true, false, std::nullopt, false},
      {R"({"cloudSync.remoteName": "gdrive", "cloudSync.remoteBase": ""})", true, false, "", true},
      {R"({"cloudSync.remoteName": "gdrive", "cloudSync.remoteBase": "B"})", false, false, "B", false},
      {R"({"cloudSync.remoteName": "gdrive", "cloudSync.remoteBase": "B"})", true, true, "B", false},
  };
  for (const auto& c : cases) {
    Startup t;
    t.settings(c.settings);
    if (c.rclone_installed) t.install_rclone();
    if (c.rclone_ready) t.app->state<RcloneState>().status->lock_ignoring_poison()->kind = RcloneStatus::Kind::ready;
    // Released in advance so that a start returns at once. Otherwise the join below would wait for
    // it forever.
    t.engines->release();
    configure_services(t.app);
    // Once the background work is finished, `started` has its final value, so a start that should
    // not happen cannot slip in after the check.
    t.app->runtime().join();
    auto connection = t.app->state<CloudSyncState>().connection->lock_ignoring_poison();
    if (c.base) {
      EXPECT_EQ(connection->remote_name, "gdrive") << c.settings;
      EXPECT_EQ(connection->remote_base, c.base) << c.settings;
    } else {
      EXPECT_TRUE(connection->remote_name.empty()) << c.settings;
    }
    EXPECT_EQ(t.engines->started, c.started) << c.settings;
  }
}

TEST(ConfigureServices, an_unreadable_catalogue_keeps_the_earlier_one) {
  struct Case {
    // No text means that the catalogue file is removed instead of overwritten.
    std::optional<std::string> text;
    std::string warning;
  };
  // The position in the second message can be checked by hand: in `[{"code": "de"}]` the brace
  // that closes the entry is character 15, the point where the missing name is noticed.
  const Case cases[] = {
      {R"({"code": "de"})", "[spellcheck] failed to load catalog: Catalog parse error: invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"code": "de"}])", "[spellcheck] failed to load catalog: Catalog parse error: missing field `name` at line 1 column 15"},
      {std::nullopt, "[spellcheck] failed to load catalog: I/O error: No such file or directory"},
  };
  for (const auto& c : cases) {
    Startup t;
    const fs::path file = t.data("resources/dictionary-catalog/catalog.json");
    if (c.text) {
      write_file(file, *c.text);
    } else {
      fs::remove(file);
    }
    CatalogEntry earlier;
    earlier.code = "earlier";
    t.app->state<SpellcheckState>().record->lock_ignoring_poison()->catalog = {earlier};
    // The check below is only that the entry is gone, so what the pointer holds does not matter.
    t.app->state<SpellcheckState>().record->lock_ignoring_poison()->loaded["en"] = std::make_shared<int>(1);
    LogCapture logs;
    configure_services(t.app);
    EXPECT_EQ(t.messages(logs, LogLevel::warn), std::vector<std::string>{c.warning});
    auto spelling = t.app->state<SpellcheckState>().record->lock_ignoring_poison();
    ASSERT_EQ(spelling->catalog.size(), 1u);
    EXPECT_EQ(spelling->catalog.front().code, "earlier");
    // The failed load leaves the earlier entries in place but clears the path, and dictionaries
    // already loaded are dropped as well.
    EXPECT_FALSE(spelling->catalog_path);
    EXPECT_TRUE(spelling->loaded.empty());
  }
}

TEST(ConfigureServices, without_an_application_data_folder_only_the_catalogue_is_loaded) {
  util_io::testing::TempDir dir;
  // A plain file at the data folder's path makes creating the folder fail even for a user with
  // full rights.
  write_file(dir / "data", "a file where the folder should be");
  fs::create_directories(dir / "res" / "dictionary-catalog");
  fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "app/resources/dictionary-catalog/catalog.json",
                dir / "res" / "dictionary-catalog" / "catalog.json");
  struct Case {
    // Without a value the data folder's variable counts as unset. The lookup below answers nothing
    // for XDG_DATA_HOME and HOME either, so no folder can be worked out.
    std::optional<std::string> data;
    std::string error;
  };
  const Case cases[] = {
      {(dir / "data").string(), "languagetool/thesaurus: could not create app data dir " + (dir / "data").string() +
                                    ": Not a directory — engines unconfigured"},
      {std::nullopt, "languagetool/thesaurus: could not resolve app_data_dir: unknown path: neither XDG_DATA_HOME "
                     "nor HOME is set — engines unconfigured"},
  };
  for (const auto& c : cases) {
    AppOptions options;
    // Answers from the test's own values, so the real environment has no influence. It refers to
    // `c` and `dir`, which both outlive the application built in this round.
    options.folders = AppFolders([&](std::string_view name) -> std::optional<std::string> {
      if (name == "VELMORA_DATA_DIR") return c.data;
      if (name == "VELMORA_RESOURCE_DIR") return (dir / "res").string();
      return std::nullopt;
    });
    auto app = build_app(std::move(options), register_all_commands);
    auto engines = std::make_shared<RecordingEngines>();
    install_engine_services(*app, engines);
    LogCapture logs;
    configure_services(app);
    std::vector<std::string> errors;
    for (const auto& r : logs.records()) {
      if (r.level == LogLevel::error) errors.push_back(r.message);
    }
    // One message covers all the engines, so a single error is expected and not one for each of
    // them.
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    // The engines are left pointing below a fixed "unconfigured" path instead of an empty one. The
    // ambient sounds get that path itself, without a subfolder.
    EXPECT_EQ(app->state<LanguageToolState>().config->lock_ignoring_poison()->install_dir,
              AppFolders::unconfigured() / "languagetool");
    EXPECT_EQ(app->state<FocusNoiseState>().record->lock_ignoring_poison()->config.folder, AppFolders::unconfigured());
    // No identity may be created when there is no folder to keep it in.
    EXPECT_TRUE(engines->identity_dirs.empty());
    // The catalogue comes from the resource folder, so it loads even though the data folder is
    // unusable.
    EXPECT_FALSE(app->state<SpellcheckState>().record->lock_ignoring_poison()->catalog.empty());
    app->runtime().join();
  }
}

// The headless host configures the engines at start: a fresh application-data folder gets the
// installation identity, and the shipped catalogue loads from the resources.
TEST(ConfigureServices, the_command_host_configures_the_engines_at_start) {
  util_io::testing::TempDir dir;
  // The variables are set for this one command. Input from /dev/null gives the host an immediate
  // end of input, so it configures itself and exits, and its log goes to a file. The paths stand
  // in single quotes, so they must not contain one themselves.
  const std::string command = fmt::format(
      "VELMORA_DATA_DIR='{}' VELMORA_RESOURCE_DIR='{}' PATH=/usr/bin:/bin '{}' </dev/null 2>'{}'", (dir / "data").string(),
      (fs::path(VELMORA_SOURCE_DIR) / "app/resources").string(), VELMORA_INVOKE_PATH, (dir / "stderr").string());
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::is_regular_file(dir / "data" / "installation-identity.json"));
  const std::string log = util_io::testing::read_file(dir / "stderr");
  EXPECT_EQ(log.find("failed to load catalog"), std::string::npos) << log;
  // The text stops before the value, since whether an executable is found can depend on what the
  // machine has in /usr/bin.
  EXPECT_NE(log.find("[assistant] probe: binary_present="), std::string::npos) << log;
}

}  // namespace
}  // namespace velmora::app
