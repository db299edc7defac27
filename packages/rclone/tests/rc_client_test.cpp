// The rc client against a fake rc server: request bodies byte for byte, error bodies,
// undecodable replies and the strict reply records.
#include "velmora/rclone/rc_client.hpp"

#include <gtest/gtest.h>

#include "loopback_server.hpp"

using namespace velmora::rclone;
using namespace std::chrono_literals;
using velmora::language_pack::testing::LoopbackServer;
using velmora::language_pack::testing::Route;

namespace {

struct FakeRc {
  LoopbackServer server;
  RcClient client{server.port(), {"user", "secret"}, 5000ms};
  void answer(const std::string& endpoint, std::string body, int status = 200) {
    server.route("/" + endpoint, Route{status, std::move(body)});
  }
  std::string last_body() { return server.recorded().back().body; }
};

}  // namespace

TEST(RcClient, request_bodies_and_credentials) {
  FakeRc rc;
  rc.answer("sync/bisync", R"({"jobid": 7})");
  rc.answer("sync/copy", R"({"jobid": 8})");
  rc.answer("operations/copyfile", "{}");
  BisyncRequest q{"/a", "remote:base/p", false, true, 5, std::string("/w"), std::string("2m"), {"- *.part", "- conflicts/**"}};
  EXPECT_EQ(start_bisync(rc.client, q).value(), 7);
  EXPECT_EQ(rc.last_body(),
            R"({"path1":"/a","path2":"remote:base/p","resync":false,"force":true,"resilient":true,"recover":true,)"
            R"("checksum":true,"checkSync":"true","maxDelete":5,"workdir":"/w","maxLock":"2m","_async":true,)"
            R"("_filter":{"ExcludeRule":["*.part","conflicts/**"]}})");
  auto head = rc.server.recorded().back().head;
  EXPECT_NE(head.find("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << head;
  EXPECT_NE(head.find("Content-Type: application/json"), std::string::npos);

  EXPECT_EQ(sync_copy(rc.client, {"+ keep.md"}, "/src", "r:dst").value(), 8);
  EXPECT_EQ(rc.last_body(), R"({"srcFs":"/src","dstFs":"r:dst","_async":true,"_filter":{"IncludeRule":["keep.md"]}})");
  EXPECT_EQ(sync_copy(rc.client, {"", "  "}, "/src", "r:dst").value(), 8);
  EXPECT_EQ(rc.last_body(), R"({"srcFs":"/src","dstFs":"r:dst","_async":true})");
  ASSERT_TRUE(copy_file(rc.client, "/s", "a.md", "r:d", "b.md").has_value());
  EXPECT_EQ(rc.last_body(), R"({"srcFs":"/s","srcRemote":"a.md","dstFs":"r:d","dstRemote":"b.md"})");
}

TEST(RcClient, error_statuses_and_undecodable_replies) {
  FakeRc rc;
  rc.answer("operations/list", "{\"error\": \"directory not found\"}\n", 500);
  auto listed = list_remote(rc.client, "r:missing");
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().text(), "rclone rc error: rc/operations/list HTTP error: {\"error\": \"directory not found\"}\n");

  rc.answer("operations/mkdir", "not json");
  auto made = make_dir(rc.client, "r:x");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().kind, RcloneError::Kind::http) << "even a reply that is discarded must be JSON";

  rc.answer("job/status", R"({"id": 3, "finished": true, "success": false})");
  auto status = job_status(rc.client, 3);
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().text().starts_with("HTTP error: missing field `error`")) << status.error().text();

  rc.answer("job/status", R"({"id": 3, "id": 4, "finished": true, "success": true, "error": ""})");
  EXPECT_FALSE(job_status(rc.client, 3).has_value()) << "a member given twice";

  RcClient nobody{1, {}, 1000ms};
  auto refused = job_status(nobody, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().text().starts_with("HTTP error: ")) << refused.error().text();
}

TEST(RcClient, reply_records) {
  FakeRc rc;
  rc.answer("job/status", "{\"id\": 3, \"finished\": true, \"success\": false, \"error\": \"\\u001b[31mdisk full\\u001b[0m\"}");
  auto plain = job_status(rc.client, 3).value();
  EXPECT_EQ(plain.error, "disk full");
  EXPECT_FALSE(plain.output.has_value());

  rc.answer("job/status", R"({"id": 3, "finished": true, "success": true, "error": "", "output": {"output": "log", "session": null}})");
  auto with_output = job_status(rc.client, 3).value();
  ASSERT_TRUE(with_output.output.has_value());
  EXPECT_EQ(*with_output.output, (BisyncOutput{"log", std::nullopt, std::nullopt}));

  rc.answer("core/stats", "{}");
  auto empty = job_stats(rc.client, 3).value();
  EXPECT_EQ(empty.bytes, 0u);
  EXPECT_EQ(empty.total_bytes, 0u);
  EXPECT_FALSE(empty.eta.has_value());
  EXPECT_EQ(empty.last_error, "");
  EXPECT_EQ(rc.last_body(), R"({"group":"job/3"})");
  rc.answer("core/stats", R"({"bytes": 10, "totalBytes": 20, "eta": 12, "lastError": "x"})");
  EXPECT_EQ(job_stats(rc.client, 3).value().eta, 12.0);

  rc.answer("config/create", R"({"State": "*oauth", "Option": {"Name": "token"}, "Error": ""})");
  auto q = config_create(rc.client, "gd", "drive", velmora::util_io::json::Value::object({})).value();
  EXPECT_EQ(q.state, "*oauth");
  ASSERT_TRUE(q.option.has_value());
  EXPECT_EQ(rc.last_body(), R"({"name":"gd","type":"drive","parameters":{},"opt":{}})");
}

TEST(RcClient, wait_for_job_and_remote_exists) {
  FakeRc rc;
  auto none = wait_for_job(rc.client, 5, 10ms, 0ms);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().text(), "async job failed: job 5 timed out after 0s");
  EXPECT_TRUE(rc.server.recorded().empty()) << "a zero limit asks nothing";

  rc.answer("job/status", R"({"id": 5, "finished": false, "success": false, "error": ""})");
  auto running = wait_for_job(rc.client, 5, 50ms, 1200ms);
  EXPECT_EQ(running.error().text(), "async job failed: job 5 timed out after 1s");
  EXPECT_GE(rc.server.recorded().size(), 2u);

  RcloneState state;
  state.daemon->daemon = RcloneDaemon{"/nonexistent", std::make_shared<ChildSlot>(), rc.server.port(), {"u", "p"}};
  rc.answer("operations/stat", R"({"item": null})");
  EXPECT_EQ(remote_exists(state, "r:base", "p"), false);
  rc.answer("operations/stat", R"({"item": {"Name": "p", "IsDir": true}})");
  EXPECT_EQ(remote_exists(state, "r:base", "p"), true);
  rc.answer("operations/stat", "boom", 500);
  EXPECT_EQ(remote_exists(state, "r:base", "p").error(), "rclone rc error: rc/operations/stat HTTP error: boom");
}

// The limit holds also when the daemon is slow to answer a status request: the request is cut
// at the limit rather than given the client's whole 30 s.
TEST(RcClient, wait_for_job_keeps_its_limit_while_a_status_request_hangs) {
  FakeRc rc;
  rc.client.timeout = 30'000ms;
  rc.server.route("/job/status", Route{200, R"({"id": 5, "finished": true, "success": true, "error": ""})", true,
                                       std::string::npos, 0});
  const auto started = std::chrono::steady_clock::now();
  auto waited = wait_for_job(rc.client, 5, 50ms, 1000ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error().text(), "async job failed: job 5 timed out after 1s");
}
