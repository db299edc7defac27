/*
 * Checks when the MCP endpoint starts, what it leaves on disk and how its state is told to the
 * interface. Each test builds a TestApp, usually puts the bridge files into its data folder, and
 * calls start_mcp_endpoint directly. The outcome is then read from two sides that must agree: the
 * mcp_status events emitted so far and the answer of mcp_get_status. Tests that get an endpoint
 * running stop it before they end. The last test covers the display names of clients and needs no
 * app.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "test_app.hpp"
#include "velmora/app/mcp_endpoint.hpp"
#include "velmora/app/settings.hpp"
#include "velmora/app/states.hpp"
#include "velmora/util-io/testing/log_capture.hpp"
#include "velmora/velmora-mcp/endpoint_files.hpp"

namespace velmora::app {
namespace {

using testing::TestApp;
using util_io::testing::write_file;

// Two small files are enough to count as installed: with them in place the status moves from
// not_installed to disabled or ready.
void install_bridge(const std::filesystem::path& data) {
  write_file(velmora_mcp::bridge_path(data), "#!/bin/sh\n");
  write_file(velmora_mcp::bridge_version_path(data), "0.1.0");
}

// Returns the payloads in the order they were emitted, from the app's whole life, so later checks
// look at the size or the last entry.
std::vector<Json> mcp_statuses(const TestApp& t) {
  std::vector<Json> out;
  for (const auto& e : t.events->events()) {
    if (e.name == "mcp_status") out.push_back(e.payload);
  }
  return out;
}

// Binding to port 0 lets the system pick a free port, so tests do not collide with each other or
// with a running endpoint.
McpRunTuning any_port() {
  McpRunTuning tuning;
  tuning.preferred_port = 0;
  return tuning;
}

TEST(McpEndpointWiring, starts_only_with_the_bridge_installed_and_enabled_and_reports_each_state) {
  TestApp t;
  start_mcp_endpoint(*t.app, any_port());  // no bridge: nothing at all
  EXPECT_TRUE(mcp_statuses(t).empty());
  EXPECT_EQ(t.call("mcp_get_status").value, (Json{{"kind", "not_installed"}}));

  install_bridge(t.data_dir());
  save_setting(*t.app, "mcp.enabled", false);
  start_mcp_endpoint(*t.app, any_port());
  EXPECT_TRUE(mcp_statuses(t).empty());
  EXPECT_EQ(t.call("mcp_get_status").value, (Json{{"kind", "disabled"}}));

  remove_setting(*t.app, "mcp.enabled");  // absent reads as on
  start_mcp_endpoint(*t.app, any_port());
  ASSERT_EQ(mcp_statuses(t), (std::vector<Json>{Json{{"kind", "ready"}}}));
  const auto endpoint_file = velmora_mcp::endpoint_file_path(t.data_dir());
  EXPECT_TRUE(std::filesystem::exists(endpoint_file));

  stop_mcp_endpoint(*t.app);
  EXPECT_FALSE(std::filesystem::exists(endpoint_file));
  // The token outlives the stop; only the endpoint file goes.
  EXPECT_TRUE(std::filesystem::exists(velmora_mcp::token_path(t.data_dir())));
  EXPECT_EQ(t.call("mcp_get_status").value,
            (Json{{"kind", "error"}, {"message", "the MCP endpoint is not running"}}));
  EXPECT_EQ(mcp_statuses(t).size(), 1u);  // stop emits nothing
}

TEST(McpEndpointWiring, a_refused_listener_clears_the_run_sets_error_and_emits_it) {
  TestApp t;
  install_bridge(t.data_dir());
  util_io::testing::LogCapture logs;
  McpRunTuning tuning = any_port();
  // Stands in for a listener that cannot be taken over: returning an error makes the start fail at
  // that step without needing a real socket fault.
  tuning.adopt_listener = [](boost::asio::ip::tcp::acceptor&, int) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  };
  start_mcp_endpoint(*t.app, tuning);
  // Built from the same error code, since the text differs between platforms.
  const std::string message = "listener: " + std::make_error_code(std::errc::bad_file_descriptor).message();
  const Json error{{"kind", "error"}, {"message", message}};
  EXPECT_EQ(mcp_statuses(t), std::vector<Json>{error});
  EXPECT_FALSE(velmora_mcp::endpoint_running(t.app->state<McpState>().running));
  EXPECT_EQ(t.call("mcp_get_status").value, error);
  EXPECT_EQ(logs.count(util_io::LogLevel::warn, "velmora_app::mcp"), 1u);
  EXPECT_EQ(logs.records().back().message, "mcp: could not start the endpoint: " + message);

  // A later successful start clears the error.
  start_mcp_endpoint(*t.app, any_port());
  // Looks at the last event because the earlier error is still in the list.
  EXPECT_EQ(mcp_statuses(t).back(), (Json{{"kind", "ready"}}));
  stop_mcp_endpoint(*t.app);
}

TEST(McpEndpointWiring, client_display_names_follow_the_client_id) {
  struct Case {
    const char* id;
    const char* name;
  };
  // Known ids match exactly: another case or a leading space returns the id unchanged. Only an
  // empty or all-blank id falls back to "MCP client".
  const Case cases[] = {{"claude-desktop", "Claude Desktop"}, {"claude-ai", "Claude Desktop"}, {"Claude", "Claude Desktop"},
                        {"claude-code", "Claude Code"},       {"CLAUDE-CODE", "CLAUDE-CODE"},  {"   ", "MCP client"},
                        {"", "MCP client"},                   {" claude-code", " claude-code"}};
  for (const auto& c : cases) EXPECT_EQ(client_display_name(c.id), c.name) << c.id;
}

}  // namespace
}  // namespace velmora::app
