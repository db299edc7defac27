/*
 * Checks the command table and the dispatcher that runs its commands, through real calls on a
 * TestApp whose command bodies a test can replace with its own. A call carries a name, a payload
 * and a reply callback; the dispatcher finds the name in the table, reads the arguments by the
 * row's keys, runs the body and answers through the callback. Where the body runs follows from the
 * row: inline on the calling thread before the dispatcher returns, queued one after another in the
 * order asked, or as a task beside others. State that callbacks and bodies capture by reference is
 * declared before the TestApp where tasks may still be using it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "velmora/command-api/json_bridge.hpp"
#include "test_app.hpp"
#include "velmora/app/command_table.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;

// Pins the whole table, so adding, removing or moving a command between modes must be matched
// here. With 15 inline and 6 queued names, the other 178 of the 199 rows are in neither mode.
TEST(CommandTable, lists_199_commands_with_15_inline_6_queued_and_unique_names) {
  auto table = command_table();
  ASSERT_EQ(table.size(), 199u);
  std::set<std::string_view> names;
  std::set<std::string_view> inline_names;
  std::set<std::string_view> queued_names;
  for (const auto& row : table) {
    // insert() reports false in its second member when the name is already present, so a duplicate
    // row fails with its name printed.
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    if (row.mode == RunMode::inline_) inline_names.insert(row.name);
    if (row.mode == RunMode::queued) queued_names.insert(row.name);
  }
  const std::set<std::string_view> expected_inline = {
      "get_app_version", "set_webview_background_cmd", "take_pending_velm_file", "tour_demo_project_path",
      "read_aloud_export_cancel", "supertonic_get_status", "agent_confirm_reply", "agent_get_permission",
      "agent_get_state", "agent_list_activity", "agent_report_open_documents", "agent_report_project",
      "agent_set_paused", "agent_set_permission", "agent_ui_reply"};
  // The project's file and index work: off the window's thread, one at a time, in order.
  const std::set<std::string_view> expected_queued = {"create_project_cmd", "delete_tour_demo_project",
                                                      "get_project_meta",   "list_device_projects_cmd",
                                                      "open_project_cmd",   "set_project_meta"};
  // Comparing whole sets rather than sizes also catches one command swapped for another while the
  // count stays at 15.
  EXPECT_EQ(inline_names, expected_inline);
  EXPECT_EQ(queued_names, expected_queued);
}

// The order of the keys matters as well as their spelling, since a body's parameters are matched
// to them by position. The error style is checked beside them for each sampled command.
TEST(CommandTable, keeps_argument_keys_in_reading_order_and_error_styles) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> keys;
    ErrorStyle errors;
  };
  const Case cases[] = {
      {"create_comment_cmd", {"nodeUlid", "commentId", "quote", "text", "author", "at"}, ErrorStyle::command_error},
      {"read_aloud_export_wav", {"sentences", "voiceName", "lang", "rate", "destPath"}, ErrorStyle::command_error},
      {"cloud_sync_connect_continue", {"remoteType", "remoteName", "stateToken", "result"}, ErrorStyle::command_error},
      {"list_binder", {}, ErrorStyle::command_error},
      {"reveal_log_dir", {}, ErrorStyle::plain_text},
      {"set_webview_background_cmd", {"rgb"}, ErrorStyle::plain_text},
      {"delete_tour_demo_project", {"path"}, ErrorStyle::plain_text},
      {"menu_set_highlight_checks", {"repetition", "rhyme", "adjective", "adverb", "gerund", "structureSkeleton",
                                     "structureOpenings", "structureLength", "structureAdverbPileup",
                                     "structureNominal", "structureGerundFreq", "structureAdjPosition",
                                     "structureIngOpener", "multipleSpaces"}, ErrorStyle::plain_text},
  };
  for (const auto& c : cases) {
    const CommandSpec* row = find_command(c.name);
    // An assertion that stops the test, because the lines below read through the pointer.
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->keys, c.keys) << c.name;
    EXPECT_EQ(row->errors, c.errors) << c.name;
  }
  // Only the number of keys and the first one are held for this long row.
  EXPECT_EQ(find_command("menu_set_locale")->keys.size(), 15u);
  EXPECT_EQ(find_command("menu_set_locale")->keys.front(), "lang");
}

// Every name of the table is handled and answers exactly once, either with its body's answer
// or with "not available yet: {name}". Replies are counted until every task has ended, so a
// second reply from a body that goes on after its first is caught.
TEST(Dispatcher, handles_every_command_of_the_table_with_one_reply) {
  const auto table = command_table();
  // Stable addresses for the callbacks, and declared first so they outlive the app's tasks.
  std::deque<std::atomic<int>> replies(table.size());
  TestApp t;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& row = table[i];
    // The promise is shared with the callback, so it stays alive if a second reply arrives after
    // this pass of the loop has ended.
    auto done = std::make_shared<std::promise<Reply>>();
    auto first = done->get_future();
    Call call{std::string(row.name), Payload::json(Json::object()), "main", [&count = replies[i], done](Reply r) {
                // Only the reply that finds the counter at 0 fills the promise, as filling it
                // twice would throw. A later reply just raises the count to 2, which the final
                // loop reports.
                if (count.fetch_add(1) == 0) done->set_value(std::move(r));
              }};
    ASSERT_TRUE(invoke_handler(t.app, std::move(call))) << row.name;
    // Waits for this command's answer before the next is sent, so the commands are asked one at a
    // time.
    Reply reply = first.get();
    // A command with no registered body has one fixed answer that can be compared in full. A
    // registered one is called here with an empty object and may succeed or fail, so only its
    // number of replies is checked.
    if (!t.app->commands().has(row.name)) {
      EXPECT_FALSE(reply.ok) << row.name;
      EXPECT_EQ(reply.value, command_api::serialize_command_error(not_available_yet(row.name))) << row.name;
    }
  }
  // The counts are read after this, since a task still running could raise its counter later.
  t.app->runtime().join();
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(replies[i].load(), 1) << table[i].name;
}

// The name must match exactly and whole: a capital letter, a missing last letter, a trailing
// space, an empty name and a longer name that starts with a valid one are all refused. Refusal is
// the false return, and the callback stays unused.
TEST(Dispatcher, rejects_names_outside_the_table_without_replying) {
  TestApp t;
  for (const char* name : {"Get_app_version", "get_app_versio", "get_app_version ", "", "get_app_version_x"}) {
    bool replied = false;
    Call call{name, Payload::json(Json::object()), "main", [&](Reply) { replied = true; }};
    EXPECT_FALSE(invoke_handler(t.app, std::move(call))) << name;
    EXPECT_FALSE(replied);
  }
  EXPECT_EQ(command_not_found_message("Get_app_version"), "Command Get_app_version not found");
}

// The flag is read straight after the call with no waiting, which works only because an inline
// body and its reply run on this same thread.
TEST(Dispatcher, inline_commands_reply_before_the_dispatcher_returns) {
  TestApp t;
  for (const char* name : {"get_app_version", "tour_demo_project_path", "take_pending_velm_file",
                           "agent_get_state"}) {
    bool replied = false;
    Call call{name, Payload::json(Json::object()), "main", [&](Reply) { replied = true; }};
    ASSERT_TRUE(invoke_handler(t.app, std::move(call)));
    EXPECT_TRUE(replied) << name;
  }
}

// A registry with bodies whose arguments cover the reading rules.
void register_probe_bodies(CommandRegistry& r) {
  // The template types are the body's arguments in the order of the row's keys; the key names
  // themselves come from the table, not from here.
  r.add<std::string>("open_project_cmd", [](CommandContext&, std::string path) -> CommandResult { return Json(path); });
  // The third value is read from the key "language", whatever the parameter is called. Being
  // optional, it may be absent or null, and both come out as null in the answer.
  r.add<std::string, std::string, std::optional<std::string>>(
      "create_project_cmd", [](CommandContext&, std::string path, std::string name, std::optional<std::string> lang) -> CommandResult {
        Json out = Json::object();
        out["path"] = path;
        out["name"] = name;
        out["language"] = lang ? Json(*lang) : Json(nullptr);
        return out;
      });
  // The largest value that fits is 4294967295, so 30 is accepted while -1 and 5000000000 are
  // refused before the body runs.
  r.add<std::uint32_t>("set_backup_schedule", [](CommandContext&, std::uint32_t m) -> CommandResult { return Json(m); });
  r.add<>("get_app_version", [](CommandContext& ctx) -> CommandResult { return Json(ctx.app().version()); });
  // A rejection built from a CommandError reaches the caller as an object with kind and message,
  // while one built from plain text, as in delete_tour_demo_project below, arrives as a bare
  // string.
  r.add<std::string>("read_document_cmd", [](CommandContext&, std::string) -> CommandResult {
    return std::unexpected(Rejection(CommandError::not_found("Node not found: x")));
  });
  r.add<std::string>("delete_tour_demo_project", [](CommandContext&, std::string path) -> CommandResult {
    return std::unexpected(Rejection("Refusing to delete path outside tour-demo guard: " + path));
  });
  // An exception that leaves a body must become an "internal" error reply carrying its text, not
  // escape the thread it runs on.
  r.add<>("list_binder", [](CommandContext&) -> CommandResult { throw std::runtime_error("boom"); });
  // The bytes 0xff and 0xfe cannot occur in UTF-8, so the body itself succeeds and the failure
  // comes only when its answer is serialised.
  r.add<>("list_binder_meta", [](CommandContext&) -> CommandResult { return Json(std::string("\xff\xfe")); });
  // The reply object is dropped unused when the body returns, and that alone must produce the
  // "ended without a reply" error.
  r.add_deferred<>("mcp_get_info", [](CommandContext&, ReplyOnce) {});
}

// Sends each payload to a probe body and compares the whole reply, so the exact wording of the
// argument errors is part of what is held.
TEST(Dispatcher, reads_arguments_by_the_table_rules) {
  TestApp t(register_probe_bodies);
  // A bytes payload has no keys: open_project_cmd, which needs one, refuses it, while
  // get_app_version takes no arguments and still answers.
  const std::vector<std::uint8_t> raw = {1, 2, 3};
  struct Case {
    const char* name;
    Payload payload;
    bool ok;
    Json value;
  };
  // An array counts as an object without the key, and unknown members such as "extra" are ignored.
  // With only {"name": 3} both path and name are wrong, but path is read first and is the one
  // reported; with path given and language set to 1, the missing name is reported before the bad
  // language.
  const Case cases[] = {
      {"open_project_cmd", Payload::json(Json::object()), false,
       "invalid args `path` for command `open_project_cmd`: command open_project_cmd missing required key path"},
      {"open_project_cmd", Payload::json(Json::array()), false,
       "invalid args `path` for command `open_project_cmd`: command open_project_cmd missing required key path"},
      {"open_project_cmd", Payload::json(Json{{"path", 5}}), false,
       "invalid args `path` for command `open_project_cmd`: invalid type: integer `5`, expected a string"},
      {"open_project_cmd", Payload::json(Json{{"path", nullptr}}), false,
       "invalid args `path` for command `open_project_cmd`: invalid type: null, expected a string"},
      {"open_project_cmd", Payload::bytes(raw), false,
       "invalid args `path` for command `open_project_cmd`: command open_project_cmd expected a value for key path "
       "but the IPC call used a bytes payload"},
      {"open_project_cmd", Payload::json(Json{{"path", "/p"}, {"extra", true}}), true, "/p"},
      // The first failing key in table order wins.
      {"create_project_cmd", Payload::json(Json{{"name", 3}}), false,
       "invalid args `path` for command `create_project_cmd`: command create_project_cmd missing required key path"},
      {"create_project_cmd", Payload::json(Json{{"path", "/p"}, {"language", 1}}), false,
       "invalid args `name` for command `create_project_cmd`: command create_project_cmd missing required key name"},
      {"create_project_cmd", Payload::json(Json{{"path", "/p"}, {"name", "N"}}), true,
       Json{{"path", "/p"}, {"name", "N"}, {"language", nullptr}}},
      {"create_project_cmd", Payload::json(Json{{"path", "/p"}, {"name", "N"}, {"language", nullptr}}), true,
       Json{{"path", "/p"}, {"name", "N"}, {"language", nullptr}}},
      {"create_project_cmd", Payload::json(Json{{"path", "/p"}, {"name", "N"}, {"language", "es"}}), true,
       Json{{"path", "/p"}, {"name", "N"}, {"language", "es"}}},
      {"set_backup_schedule", Payload::json(Json{{"intervalMinutes", -1}}), false,
       "invalid args `intervalMinutes` for command `set_backup_schedule`: invalid value: integer `-1`, expected u32"},
      // A non-negative number held as signed, as a payload built in code may hold it.
      {"set_backup_schedule", Payload::json(Json{{"intervalMinutes", std::int64_t{30}}}), true, 30},
      {"set_backup_schedule", Payload::json(Json{{"intervalMinutes", std::int64_t{5000000000}}}), false,
       "invalid args `intervalMinutes` for command `set_backup_schedule`: invalid value: integer `5000000000`, expected "
       "u32"},
      {"set_backup_schedule", Payload::json(Json{{"intervalMinutes", 1.5}}), false,
       "invalid args `intervalMinutes` for command `set_backup_schedule`: invalid type: floating point `1.5`, expected u32"},
      {"get_app_version", Payload::bytes(raw), true, "0.1.0"},
      {"read_document_cmd", Payload::json(Json{{"path", "a.md"}}), false,
       Json{{"kind", "not_found"}, {"message", "Node not found: x"}}},
      {"delete_tour_demo_project", Payload::json(Json{{"path", "/x"}}), false,
       "Refusing to delete path outside tour-demo guard: /x"},
      {"list_binder", Payload::json(Json::object()), false, Json{{"kind", "internal"}, {"message", "boom"}}},
      {"mcp_get_info", Payload::json(Json::object()), false,
       Json{{"kind", "internal"}, {"message", "command mcp_get_info ended without a reply"}}},
  };
  for (const auto& c : cases) {
    Reply reply = t.send(c.name, c.payload).get();
    EXPECT_EQ(reply.ok, c.ok) << c.name << " " << reply.value.dump();
    EXPECT_EQ(reply.value, c.value) << c.name;
    // For objects the written text is compared too, which holds the order of the members as well
    // as their values.
    if (c.value.is_object()) {
      EXPECT_EQ(reply.value.dump(), c.value.dump()) << "member order of " << c.name;
    }
  }
  // A value that cannot be serialised reaches the caller as the converter's text.
  Reply bad = t.send("list_binder_meta", Payload::json(Json::object())).get();
  EXPECT_FALSE(bad.ok);
  // Stops the test here if the answer is not a string, as taking a string out of it below would
  // throw.
  ASSERT_TRUE(bad.value.is_string());
  // Looks for a fragment only, since the rest of the wording belongs to the converter.
  EXPECT_NE(bad.value.get<std::string>().find("invalid UTF-8"), std::string::npos);
}

TEST(Dispatcher, runs_task_commands_concurrently) {
  // Two task bodies that each wait for the other prove that tasks do not run one after another.
  std::promise<void> a_started, b_started;
  auto a = a_started.get_future().share();
  auto b = b_started.get_future().share();
  // The promises and futures are declared above the app because both bodies use them by reference
  // from worker threads.
  TestApp t([&](CommandRegistry& r) {
    r.add<>("list_binder", [&](CommandContext&) -> CommandResult {
      // Each body must announce itself before it waits; the other way round, both would wait
      // forever.
      a_started.set_value();
      b.wait();
      return Json("a");
    });
    r.add<>("list_binder_meta", [&](CommandContext&) -> CommandResult {
      b_started.set_value();
      a.wait();
      return Json("b");
    });
  });
  // Both calls have to be sent before either answer is awaited, since "a" cannot finish until
  // list_binder_meta has started. The waits have no time limit, so tasks run in turn would show as
  // a hang, not a failed check.
  auto ra = t.send("list_binder", Payload::json(Json::object()));
  auto rb = t.send("list_binder_meta", Payload::json(Json::object()));
  EXPECT_EQ(ra.get().value, "a");
  EXPECT_EQ(rb.get().value, "b");
}

// A first open builds the project's index for a second or two. The thread that delivered it (the
// window's, which draws the frames and takes the input) is free at once and answers a quick
// inline command meanwhile; the queued commands asked after it wait for it to end and then run
// in the order asked, never two at once; a task asked meanwhile starts once it has ended.
TEST(Dispatcher, a_queued_command_frees_the_delivering_thread_and_the_queue_keeps_its_order) {
  using namespace std::chrono_literals;
  // Held back until every later call has been sent, so that the queue really has something to keep
  // in order.
  std::promise<void> release;
  const auto released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> ran;
  int running = 0;
  bool overlapped = false;
  std::promise<void> second_started;  // only ever set when two bodies overlap
  auto second_seen = second_started.get_future().share();
  bool held_until_released = false;
  // Atomic because list_binder reads it from a task of its own, outside the mutex.
  std::atomic<bool> first_ended{false};
  // Records the start of a queued body and counts how many are inside at once. The mutex is
  // released while work() runs; held throughout, it would itself keep the bodies apart and no
  // overlap could ever be seen.
  auto body = [&](const std::string& what, const std::function<void()>& work) {
    {
      std::lock_guard lock(mutex);
      ran.push_back(what);
      // The overlapped flag also ensures the promise is set once, as a second set_value would
      // throw.
      if (++running > 1 && !overlapped) {
        overlapped = true;
        second_started.set_value();
      }
    }
    work();
    std::lock_guard lock(mutex);
    --running;
  };
  TestApp t([&](CommandRegistry& r) {
    r.add<std::string>("open_project_cmd", [&](CommandContext&, std::string path) -> CommandResult {
      body(path, [&] {
        // Only the first open lingers. When the queue holds, its first wait ends at the release
        // and its second runs the full 300 ms, as nothing starts beside it; an overlap ends that
        // second wait early.
        if (path != "/first") return;
        // Bounded: on the delivering thread nobody is left to release it.
        held_until_released = released.wait_for(3s) == std::future_status::ready;
        // Time for a body asked later to start beside this one, were the queue not kept.
        (void)second_seen.wait_for(300ms);
        first_ended = true;
      });
      return Json(path);
    });
    // This command is a task, not a queued one, so it skips body() and leaves no entry in ran. Its
    // answer is simply whether the first open had ended when it started.
    r.add<>("list_binder", [&](CommandContext&) -> CommandResult { return Json(first_ended.load()); });
    r.add<>("get_project_meta", [&](CommandContext&) -> CommandResult {
      body("meta", [] {});
      return Json("meta");
    });
    r.add<>("get_app_version", [](CommandContext& ctx) -> CommandResult { return Json(ctx.app().version()); });
  });
  auto first = t.send("open_project_cmd", Payload::json(Json{{"path", "/first"}}));
  // A wait of zero only looks. The open cannot have finished yet, because nothing has released it;
  // had it run on this thread, send would have come back with the answer already there.
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the open was answered before the dispatcher returned";
  // Sent while the open is still blocked, so a ready answer shows that inline commands do not pass
  // through the queue.
  auto version = t.send("get_app_version", Payload::json(Json::object()));
  EXPECT_EQ(version.wait_for(0s), std::future_status::ready) << "a quick command waited for the open";
  auto listing = t.send("list_binder", Payload::json(Json::object()));
  auto second = t.send("open_project_cmd", Payload::json(Json{{"path", "/second"}}));
  auto meta = t.send("get_project_meta", Payload::json(Json::object()));
  // From here the first open can end, and the calls waiting behind it can follow.
  release.set_value();
  EXPECT_EQ(listing.get().value, true) << "a task asked after the open ran before it ended";
  EXPECT_EQ(first.get().value, "/first");
  EXPECT_EQ(second.get().value, "/second");
  EXPECT_EQ(meta.get().value, "meta");
  // False would mean the three-second limit passed before the release. It is read after
  // first.get(), so the worker has finished writing it.
  EXPECT_TRUE(held_until_released) << "the open ran out its time limit: it held back the thread that delivered it";
  std::lock_guard lock(mutex);
  // The order of asking, with list_binder absent because it is not recorded.
  EXPECT_EQ(ran, (std::vector<std::string>{"/first", "/second", "meta"}));
  EXPECT_FALSE(overlapped);
}

// Runs the same echo body in each of the three modes and compares the thread that decoded the
// payload with the one that made the call.
TEST(Dispatcher, a_deferred_payload_is_made_where_the_body_runs) {
  // A task's arguments are decoded on its worker, not on the caller's thread; an inline
  // command's on the caller's. The body reads what the decoder made, not the placeholder.
  TestApp t([](CommandRegistry& r) {
    auto echo = [](CommandContext&, std::string path) -> CommandResult { return Json(path); };
    r.add<std::string>("read_document_cmd", echo);           // a task
    r.add<std::string>("open_project_cmd", echo);            // queued
    r.add<std::string>("set_webview_background_cmd", echo);  // inline
  });
  struct Case {
    const char* name;
    bool on_caller;
  } cases[] = {{"read_document_cmd", false}, {"open_project_cmd", false}, {"set_webview_background_cmd", true}};
  for (const auto& c : cases) {
    const auto caller = std::this_thread::get_id();
    std::promise<std::thread::id> decoded_on;
    std::promise<Reply> replied;
    // The payload given here is an empty placeholder. If it were read in place of the decoded one,
    // the required key would be missing and the reply would not be ok.
    Call call{c.name, Payload::json(Json::object()), "main", [&](Reply r) { replied.set_value(std::move(r)); }};
    // Must be set before the call is moved into the dispatcher. It may run only once per call,
    // since a second set_value on the promise would throw.
    call.decode = [&] {
      decoded_on.set_value(std::this_thread::get_id());
      // One payload serves commands with different keys: open_project_cmd takes "path",
      // set_webview_background_cmd takes "rgb", and the member not asked for is ignored.
      return Payload::json(Json{{"path", "/decoded"}, {"rgb", "/decoded"}});
    };
    ASSERT_TRUE(invoke_handler(t.app, std::move(call)));
    // The future may be taken after the reply has come, as it has for the inline command, because
    // the promise keeps the value.
    auto reply = replied.get_future();
    // The limit turns a lost reply into a failure instead of a hang.
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
    // Decoding comes before the reply, so this value is already set and get() does not wait.
    EXPECT_EQ(decoded_on.get_future().get() == caller, c.on_caller) << c.name;
    Reply r = reply.get();
    EXPECT_TRUE(r.ok) << c.name << " " << r.value;
    EXPECT_EQ(r.value, "/decoded") << c.name;
  }
}

}  // namespace
}  // namespace velmora::app
