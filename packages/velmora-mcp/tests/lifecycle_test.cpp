/*
 * Starts and stops the endpoint under good and bad conditions and checks what remains: files and
 * their modes, the running flag, the host's session lists and open descriptors. The fixture's
 * start() refreshes port and token, so a test that outlives a run keeps copies of the old ones. A
 * run's end is observed through the session list the host gets, which can come later than stop()
 * returns. Raw sockets stand in for peers that stall, flood or never finish a request. Separate
 * tests cover the atomic file write, the status computation and the installed bridge version.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <netinet/in.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <future>
#include <thread>

#include "endpoint_fixture.hpp"
#include "velmora/util-io/testing/temp_dir.hpp"
#include "velmora/velmora-mcp/mcp_status.hpp"

namespace velmora::velmora_mcp {
namespace {

using namespace std::chrono_literals;
using testing::Endpoint;
using util_io::testing::read_file;
using util_io::testing::write_file;

// The mask drops the file type but keeps the setuid, setgid and sticky bits, so comparing with
// 0700 also rules those out. If stat fails, the test is marked failed and the zeroed struct gives
// mode 0.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Uppercase digits are refused too: 64 characters, all of them from 0-9 and a-f.
bool is_hex_token(const std::string& s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST_F(Endpoint, start_writes_the_token_and_endpoint_file_owner_only_and_stop_removes_the_endpoint_file) {
  start();
  const auto mcp = data.path() / "mcp";
  EXPECT_TRUE(is_hex_token(token));
  // Compared as raw text, so the key order and the lack of spaces are part of the expected format;
  // reading the record back below checks the parser as well.
  EXPECT_EQ(read_file(mcp / "endpoint.json"),
            R"({"port":)" + std::to_string(port) + R"(,"token":")" + token + R"(","protocol":1})");
  EXPECT_EQ(mode_of(mcp), 0700u);
  EXPECT_EQ(mode_of(mcp / "token"), 0600u);
  EXPECT_EQ(mode_of(mcp / "endpoint.json"), 0600u);
  auto record = read_endpoint_record(mcp / "endpoint.json");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->port, port);
  EXPECT_EQ(record->token, token);

  // Already running: nothing changes.
  auto again = start_endpoint(slot, options);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->already_running);
  EXPECT_EQ(read_file(mcp / "token"), token);

  // stop() reports whether it stopped a run: true here, false for the second call below. The token
  // file stays; the endpoint file, which tells a reader where to connect, goes.
  EXPECT_TRUE(stop());
  EXPECT_FALSE(std::filesystem::exists(mcp / "endpoint.json"));
  EXPECT_EQ(read_file(mcp / "token"), token);
  EXPECT_FALSE(endpoint_running(slot));
  EXPECT_FALSE(stop());

  // A new run brings a new token; the old one is refused.
  const std::string old_token = token;
  // The old token had to be copied first, because start() overwrites the fixture's member.
  start();
  EXPECT_NE(token, old_token);
  auto stale = testing::http_request(port, "POST", "/v1/hello",
                                     {"Host: 127.0.0.1:" + std::to_string(port), "Authorization: Bearer " + old_token,
                                      "x-velmora-mcp-protocol: 1", "Content-Type: application/json"},
                                     R"({"client":"x"})");
  EXPECT_EQ(stale.status, 401u);
}

TEST_F(Endpoint, a_taken_preferred_port_falls_back_to_another_loopback_port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor occupant(io);
  boost::system::error_code ec;
  occupant.open(boost::asio::ip::tcp::v4(), ec);
  // The error code replaces an exception: if the bind fails because the port is in use, the test
  // still has its taken port, and listen is skipped. The acceptor lives until the end of the test,
  // so the port can't come free before start().
  occupant.bind({boost::asio::ip::make_address("127.0.0.1"), kPreferredPort}, ec);
  if (!ec) occupant.listen(1, ec);
  // When another program already holds the port, it is taken all the same.
  options.preferred_port = kPreferredPort;
  start();
  EXPECT_NE(port, kPreferredPort);
  EXPECT_EQ(read_endpoint_record(endpoint_file_path(data.path()))->port, port);
  // A session id of 32 characters shows that the endpoint really serves on the fallback port,
  // beyond having written it to the file.
  EXPECT_EQ(hello().size(), 32u);
}

TEST(EndpointFiles, write_file_atomic_replaces_through_its_own_temporary_and_survives_a_leftover) {
  util_io::testing::TempDir dir;
  const auto target = dir / "deep" / "mcp" / "endpoint.json";
  // The name carries this process's id, the same name write_file_atomic uses for its temporary. It
  // stands for an earlier write that died halfway; the first write must overwrite it and the
  // rename must take it away.
  const auto leftover = dir / "deep" / "mcp" / (".endpoint.json." + std::to_string(::getpid()) + ".tmp");
  write_file(leftover, "half a write");
  ASSERT_TRUE(write_file_atomic(target, "one"));
  ASSERT_TRUE(write_file_atomic(target, "two"));
  EXPECT_EQ(read_file(target), "two");
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // The directory already existed, made by the write of the leftover, so 0700 has to hold for a
  // directory that write_file_atomic did not create itself.
  EXPECT_EQ(mode_of(target.parent_path()), 0700u);
  EXPECT_EQ(mode_of(target), 0600u);
  // A bare file name has an empty parent path, and that is reported as an error.
  EXPECT_EQ(write_file_atomic("endpoint.json", "x").error(), "no parent directory");
}

TEST_F(Endpoint, a_refused_listener_is_a_failed_start_that_leaves_no_run_marked) {
  // The hook gets the listener during the start, and an error code from it ends the start. The
  // expected text is built from the same code's message(), so it doesn't depend on the platform's
  // wording.
  options.adopt_listener = [](boost::asio::ip::tcp::acceptor&, int) {
    return std::make_error_code(std::errc::operation_not_permitted);
  };
  auto started = start_endpoint(slot, options);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "listener: " + std::make_error_code(std::errc::operation_not_permitted).message());
  EXPECT_FALSE(endpoint_running(slot));
  // An endpoint file left here would send readers to a port where nothing answers.
  EXPECT_FALSE(std::filesystem::exists(endpoint_file_path(data.path())));
}

TEST_F(Endpoint, a_start_that_cannot_write_the_endpoint_file_stops_its_server) {
  // A file can't be renamed over a directory, so the write of the endpoint file fails and the
  // start has to undo the server it had begun.
  write_file(endpoint_file_path(data.path()) / "in-the-way", "");  // a folder where the file goes
  auto started = start_endpoint(slot, options);
  ASSERT_FALSE(started);
  EXPECT_FALSE(endpoint_running(slot));
  ASSERT_TRUE(host->wait_lists(1));  // the run ended: the host got the empty session list
  EXPECT_TRUE(host->lists()[0].empty());
}

// The application's exit waits for the run to end: a stalled peer must not hold it.
TEST_F(Endpoint, a_peer_that_stops_halfway_does_not_hold_the_run_after_stop) {
  // Short enough that the 800 ms answer below clearly exceeds it and that stalled transfers end
  // well within the 5 s waits.
  options.timings.transfer_limit = 300ms;
  host->answer = [](const testing::RecordingHost::Call& c, std::function<void(CallOutcome)> done) {
    if (c.tool == "slow") {
      // Waiting for the writer is not a transfer: it may take longer than the limit.
      std::thread([done] {
        std::this_thread::sleep_for(800ms);
        done(Value::string("late"));
      }).detach();
      return;
    }
    // With 32 MiB to send and a peer that doesn't read, the endpoint's write blocks partway, which
    // is the stall the second case needs.
    done(Value::string(std::string(32 * 1024 * 1024, 'x')));  // more than the socket buffers hold
  };
  start();
  // 800 ms of waiting against a 300 ms limit must still give the full answer: the limit covers
  // moving bytes, not the host's thinking time.
  auto slow = post("/v1/call", R"({"session":")" + hello() + R"(","tool":"slow"})");
  EXPECT_EQ(slow.status, 200u);
  EXPECT_EQ(slow.body, R"({"ok":"late"})");
  stop();
  struct Case {
    const char* what;
    std::size_t missing_body_bytes;  // announced but never sent
  };
  const Case cases[] = {{"a body shorter than announced", 10}, {"an answer the peer never reads", 0}};
  for (const auto& c : cases) {
    start();
    const std::string id = hello();
    // The host's records pile up over the runs of this test, so both counts are taken as baselines
    // and the checks below look for one more.
    const std::size_t lists = host->lists().size();
    const std::size_t calls = host->calls().size();
    const std::string body = R"({"session":")" + id + R"(","tool":"list_binder"})";
    std::string request = "POST /v1/call HTTP/1.1\r\n";
    for (const auto& h : good_headers()) request += h + "\r\n";
    // Written by hand so that the length can be wrong. In the first case it announces 10 bytes
    // more than follow, and the endpoint keeps waiting for the rest of the body.
    request += "Content-Length: " + std::to_string(body.size() + c.missing_body_bytes) + "\r\n\r\n" + body;
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket peer(io);
    peer.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    boost::asio::write(peer, boost::asio::buffer(request));
    if (c.missing_body_bytes == 0) {
      // Waits up to 2 s (200 times 10 ms) for the call to reach the host, so that stop() comes
      // when the large answer is due. Stopping earlier could end the run before there was anything
      // to write.
      for (int i = 0; i < 200 && host->calls().size() == calls; ++i) std::this_thread::sleep_for(10ms);
      ASSERT_EQ(host->calls().size(), calls + 1) << c.what;
    } else {
      std::this_thread::sleep_for(100ms);  // the header read; sooner only makes the case easier
    }
    // The peer is still connected and neither sends nor reads, so only the transfer limit can end
    // the run.
    stop();
    EXPECT_TRUE(host->wait_lists(lists + 1, 5s)) << c.what;  // the run's closing empty list
    // Closing the peer frees a run that was still stuck. The second wait then keeps the next case
    // from starting beside it and counting its late list.
    peer.close();
    ASSERT_TRUE(host->wait_lists(lists + 1, 5s)) << c.what;
  }
}

// The answer to `request` on a fresh loopback connection, or "" when none came within `limit`.
std::string bounded_exchange(std::uint16_t port, const std::string& request, std::chrono::seconds limit) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  // The timeout holds for each recv on its own, not for the whole exchange, so an answer that
  // keeps trickling in can take longer in total.
  timeval tv{static_cast<time_t>(limit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE would end
  // the test process. A partial send counts as a failure and leaves the answer empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // Reads until the endpoint closes the connection (0) or the timeout strikes (-1). Requests
    // that expect an answer therefore send "Connection: close"; with keep-alive the loop would sit
    // out the limit after the answer.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return answer;
}

TEST_F(Endpoint, a_moment_without_free_descriptors_does_not_end_the_endpoint) {
  start();
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // Peers connect until the process has no descriptor left, so the endpoint's accept fails.
  rlimit low = before;
  // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
  // soft one again afterwards without privileges.
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> peers;
  // The process already holds some descriptors, so 256 more can't fit under a limit of 256 and the
  // loop ends at the break. Accepted connections use up the same supply, since the endpoint runs
  // in this process.
  for (int i = 0; i < 256; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    peers.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  std::this_thread::sleep_for(300ms);  // the endpoint meets the shortage
  // Descriptors and limit are restored before the size check, because a failed assertion returns
  // at once and would leave later tests in this process short of descriptors.
  for (int fd : peers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_LT(peers.size(), 256u) << "the descriptors never ran out";

  const std::string body = R"({"client":"claude-code"})";
  std::string request = "POST /v1/hello HTTP/1.1\r\n";
  for (const auto& h : good_headers()) request += h + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // The exchange is bounded so that an endpoint that stopped accepting fails the test after 10 s
  // instead of hanging it.
  EXPECT_TRUE(bounded_exchange(port, request, 10s).starts_with("HTTP/1.1 200")) << "the endpoint serves again";
}

// Every accepted connection holds one of the application's descriptors, which its saves need too.
std::size_t open_descriptors() {
  std::size_t count = 0;
  // The iterator's own descriptor is counted as well. It appears in every count, so it cancels out
  // when two counts are subtracted.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.exists() ? 1 : 0;
  return count;
}

TEST_F(Endpoint, a_peer_that_never_finishes_its_header_is_closed_at_the_transfer_limit) {
  options.timings.transfer_limit = 300ms;
  start();
  struct Case {
    const char* what;
    std::string sent;
  };
  const Case cases[] = {{"nothing at all", ""},
                        {"half a header", "POST /v1/hello HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n"}};
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    // An empty answer alone proves little, as the client's own 5 s timeout gives one too. The time
    // check below tells them apart: under 3 s means that the endpoint closed the connection.
    EXPECT_EQ(bounded_exchange(port, c.sent, 5s), "") << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.what << ": the connection stayed open";
  }
}

TEST_F(Endpoint, connections_beyond_the_limit_wait_unaccepted_and_are_served_once_others_end) {
  options.timings.max_connections = 4;
  start();
  // Taken after the start, so the listener and the endpoint's other descriptors are already in the
  // baseline.
  const std::size_t before = open_descriptors();
  std::vector<int> peers;
  // All 16 connects can succeed with 4 accepted, because the kernel completes the handshake for
  // connections still waiting in the listen queue.
  for (int i = 0; i < 16; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    peers.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  }
  std::this_thread::sleep_for(300ms);  // the endpoint accepts what it will
  // The peers' own ends are in this process too and must be subtracted. With 4 accepted: (before +
  // 16 + 4) - before - 16 = 4. It has to be computed before the peers are closed.
  const std::size_t accepted = open_descriptors() - before - peers.size();
  for (int fd : peers) ::close(fd);
  EXPECT_LE(accepted, 4u);

  const std::string body = R"({"client":"claude-code"})";
  std::string request = "POST /v1/hello HTTP/1.1\r\n";
  for (const auto& h : good_headers()) request += h + "\r\n";
  request += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  EXPECT_TRUE(bounded_exchange(port, request, 10s).starts_with("HTTP/1.1 200")) << "the endpoint serves again";
}

// The application's table outlives a run: a stopped run that ends late (its last call waited for
// the writer) must not take the sessions of the run started after it.
TEST_F(Endpoint, a_stopped_run_that_ends_late_leaves_the_next_runs_sessions_alone) {
  std::promise<void> release;
  // Shared because the handler is stored in a std::function, which needs a copyable callable, and
  // a plain future can only be moved.
  std::shared_future<void> released = release.get_future().share();
  host->answer = [released](const testing::RecordingHost::Call& c, std::function<void(CallOutcome)> done) {
    if (c.tool != "slow") return done(Value::string("quick"));
    std::thread([released, done] {
      // The bound matters when an assertion fails before the release: the destructor of `slow`
      // waits for its call, which would otherwise never be answered.
      released.wait_for(5s);
      done(Value::string("late"));
    }).detach();
  };
  start();
  const std::string old_id = hello("old");
  // Headers and port are copied because the second start() changes the fixture's token and port
  // while the first run's request is still under way.
  const auto old_headers = good_headers();
  const std::uint16_t old_port = port;
  auto slow = std::async(std::launch::async, [&] {
    return testing::http_request(old_port, "POST", "/v1/call", old_headers,
                                 R"({"session":")" + old_id + R"(","tool":"slow"})");
  });
  // stop() must find the call already with the host; otherwise the first run would have nothing to
  // wait for and would end early.
  for (int i = 0; i < 200 && host->calls().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(host->calls().size(), 1u);

  stop();
  start();
  const std::string new_id = hello("new");
  ASSERT_TRUE(host->wait_lists(2));
  // Released only once the new session is in the table, so the old run's clean-up meets a session
  // that isn't its own. The first two lists came from the two hellos; the third is that
  // clean-up's.
  release.set_value();
  EXPECT_EQ(slow.get().body, R"({"ok":"late"})");
  ASSERT_TRUE(host->wait_lists(3));  // the stopped run has ended
  EXPECT_EQ(host->lists()[2], (std::vector<SessionInfo>{{new_id, "new"}}));
  EXPECT_EQ(post("/v1/call", R"({"session":")" + new_id + R"(","tool":"x"})").body, R"({"ok":"quick"})");
  EXPECT_EQ(post("/v1/call", R"({"session":")" + old_id + R"(","tool":"x"})").status, 404u);
}

TEST(McpStatus, computes_the_first_matching_status_and_writes_its_json) {
  using K = McpStatus::Kind;
  const McpStatus downloading{K::downloading, 5, std::nullopt, ""};
  // By the results, the three flags mean installed, enabled and running. A download or an error
  // given as the current status wins over all of them, even when not installed. A current "ready"
  // is not kept but worked out again: without the installation it becomes not_installed.
  EXPECT_EQ(compute_mcp_status(downloading, true, true, true), downloading);
  EXPECT_EQ(compute_mcp_status(McpStatus::error("x"), false, true, true), McpStatus::error("x"));
  EXPECT_EQ(compute_mcp_status(McpStatus{K::ready}, false, true, true).kind, K::not_installed);
  EXPECT_EQ(compute_mcp_status(std::nullopt, true, true, false), McpStatus::error("the MCP endpoint is not running"));
  EXPECT_EQ(compute_mcp_status(std::nullopt, true, true, true).kind, K::ready);
  EXPECT_EQ(compute_mcp_status(std::nullopt, true, false, true).kind, K::disabled);

  EXPECT_EQ(serialize_mcp_status(McpStatus{}), R"({"kind":"not_installed"})");
  // An unknown total is written as null, not left out, while the other kinds carry no download
  // fields at all.
  EXPECT_EQ(serialize_mcp_status(downloading), R"({"kind":"downloading","downloaded":5,"total":null})");
  EXPECT_EQ(serialize_mcp_status(McpStatus{K::downloading, 5, 9, ""}), R"({"kind":"downloading","downloaded":5,"total":9})");
  EXPECT_EQ(serialize_mcp_status(McpStatus{K::ready}), R"({"kind":"ready"})");
  EXPECT_EQ(serialize_mcp_status(McpStatus{K::disabled}), R"({"kind":"disabled"})");
  // The expected text is a raw string, so its backslashes are literal: the quotes inside the
  // message must arrive escaped.
  EXPECT_EQ(serialize_mcp_status(McpStatus::error("no \"port\"")), R"({"kind":"error","message":"no \"port\""})");
}

TEST(EndpointFiles, the_bridge_counts_as_installed_with_its_program_and_a_readable_version) {
  util_io::testing::TempDir dir;
  EXPECT_EQ(installed_bridge_version(dir.path()), std::nullopt);
  write_file(bridge_version_path(dir.path()), "0.1.0\n");
  EXPECT_EQ(installed_bridge_version(dir.path()), std::nullopt);  // no program
  write_file(bridge_path(dir.path()), "#!/bin/sh\n");
  // The file holds "0.1.0" and a newline, and the newline is trimmed from the result.
  EXPECT_EQ(installed_bridge_version(dir.path()), "0.1.0");
  write_file(bridge_version_path(dir.path()), "");
  // An empty version file still counts as installed: the result holds an empty string, which
  // differs from no value.
  EXPECT_EQ(installed_bridge_version(dir.path()), "");
}

}  // namespace
}  // namespace velmora::velmora_mcp
