// velmora-mcp: the MCP bridge. Outside AI clients start it with no arguments and talk JSON-RPC
// 2.0 to it, one message per line on standard input and output: initialize, tools/list (the
// tool catalogue, unchanged), tools/call (through the running application's endpoint) and the
// change notices of the endpoint as notifications/resources/updated. The endpoint is found
// through mcp/endpoint.json in the application-data folder (VELMORA_DATA_DIR overrides it).
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "endpoint_client.hpp"
#include "velmora/project-manager/project_cache.hpp"
#include "velmora/util-io/json.hpp"
#include "velmora/velmora-mcp/catalog.hpp"
#include "velmora/velmora-mcp/endpoint_files.hpp"

namespace {

namespace json = velmora::util_io::json;
namespace bridge = velmora::velmora_mcp_bridge;
using json::Value;

constexpr std::string_view kProtocolVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

class Output {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

const Value* member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  for (const auto& m : object.members()) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

// A string, null or an integer that fits 64 bits: the id is echoed exactly. Larger numbers are
// read as doubles and would come back rounded, matching no request of the client.
bool valid_id(const Value& id) {
  if (id.is_string() || id.is_null()) return true;
  return id.type() == json::Type::number && id.as_number().kind != json::Number::Kind::f64;
}

std::string result_message(const Value& id, const std::function<void(json::Writer&)>& result) {
  std::string out;
  json::Writer w(out, json::Style::compact);
  w.begin_object();
  w.key("jsonrpc");
  w.string("2.0");
  w.key("id");
  w.value(id);
  w.key("result");
  result(w);
  w.end_object();
  return out;
}

std::string error_message(const Value& id, int code, std::string_view message) {
  std::string out;
  json::Writer w(out, json::Style::compact);
  w.begin_object();
  w.key("jsonrpc");
  w.string("2.0");
  w.key("id");
  w.value(id);
  w.key("error");
  w.begin_object();
  w.key("code");
  w.i64(code);
  w.key("message");
  w.string(message);
  w.end_object();
  w.end_object();
  return out;
}

void empty_object(json::Writer& w) {
  w.begin_object();
  w.end_object();
}

class Bridge {
 public:
  Bridge(std::filesystem::path endpoint_file, Output& out) : client_(std::move(endpoint_file)), out_(out) {}

  ~Bridge() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The session ends now, not after the poll's wait: the client may kill us any moment, and
    // the writer's agent indicator would keep showing it until the sweep.
    client_.bye();
    if (poller_.joinable()) poller_.join();
    for (auto& call : calls_) call.thread.join();
    client_.bye();  // a session the poller or a call opened meanwhile
  }

  void handle_line(const std::string& line) {
    auto message = json::parse(line);
    if (!message) {
      out_.line(error_message(Value(), -32700, "Parse error: " + message.error().message()));
      return;
    }
    // Batches are not served: their answers would be one array, gathered from calls that end
    // at different times. A single error answers them, as it answers any other non-object.
    if (!message->is_object()) {
      out_.line(error_message(Value(), -32600,
                              message->is_array() ? "Invalid Request: batches are not supported" : "Invalid Request"));
      return;
    }
    const Value* method = member(*message, "method");
    const Value* id = member(*message, "id");
    if (id != nullptr && !valid_id(*id)) {
      out_.line(error_message(Value(), -32600, "Invalid Request: the id must be a string or an integer"));
      return;
    }
    if (method == nullptr || !method->is_string()) {
      // A response to a request of ours (we send none) or not a message at all.
      if (id != nullptr && member(*message, "result") == nullptr && member(*message, "error") == nullptr) {
        out_.line(error_message(*id, -32600, "Invalid Request"));
      }
      return;
    }
    static const Value kNoParams = Value::object({});
    const Value* params = member(*message, "params");
    if (params == nullptr) params = &kNoParams;
    const std::string& name = method->as_string();
    if (id == nullptr) {
      if (name == "notifications/initialized") start_polling();
      return;  // other notifications need nothing from us
    }
    if (name == "initialize") return initialize(*id, *params);
    if (name == "ping") return out_.line(result_message(*id, empty_object));
    if (name == "tools/list") return list_tools(*id);
    if (name == "tools/call") return call_tool(*id, *params);
    if (name == "resources/list") {
      return out_.line(result_message(*id, [](json::Writer& w) {
        w.begin_object();
        w.key("resources");
        w.begin_array();
        w.end_array();
        w.end_object();
      }));
    }
    if (name == "resources/templates/list") {
      return out_.line(result_message(*id, [](json::Writer& w) {
        w.begin_object();
        w.key("resourceTemplates");
        w.begin_array();
        w.end_array();
        w.end_object();
      }));
    }
    if (name == "resources/subscribe" || name == "resources/unsubscribe") {
      return out_.line(result_message(*id, empty_object));
    }
    out_.line(error_message(*id, -32601, "Method not found: " + name));
  }

 private:
  void initialize(const Value& id, const Value& params) {
    std::string requested;
    if (const Value* v = member(params, "protocolVersion"); v && v->is_string()) requested = v->as_string();
    std::string version(kProtocolVersions[1]);
    for (auto known : kProtocolVersions) {
      if (known == requested) version = requested;
    }
    // The client's own name is the id the application shows ("claude-ai", "claude-code", …).
    std::string client;
    if (const Value* info = member(params, "clientInfo")) {
      if (const Value* n = member(*info, "name"); n && n->is_string()) client = n->as_string();
    }
    client_.set_client(client);
    out_.line(result_message(id, [&](json::Writer& w) {
      w.begin_object();
      w.key("protocolVersion");
      w.string(version);
      w.key("capabilities");
      w.begin_object();
      w.key("tools");
      w.begin_object();
      w.key("listChanged");
      w.boolean(false);
      w.end_object();
      w.key("resources");
      w.begin_object();
      w.key("subscribe");
      w.boolean(true);
      w.key("listChanged");
      w.boolean(false);
      w.end_object();
      w.end_object();
      w.key("serverInfo");
      w.begin_object();
      w.key("name");
      w.string("velmora");
      w.key("version");
      w.string(velmora::velmora_mcp::kPinnedBridgeVersion);
      w.end_object();
      w.end_object();
    }));
  }

  void list_tools(const Value& id) {
    const auto& catalog = velmora::velmora_mcp::tool_catalog();
    if (!catalog) return out_.line(error_message(id, -32603, "tool catalogue: " + catalog.error()));
    out_.line(result_message(id, [&](json::Writer& w) {
      w.begin_object();
      w.key("tools");
      w.begin_array();
      for (const auto& tool : *catalog) {
        w.begin_object();
        w.key("name");
        w.string(tool.name);
        w.key("description");
        w.string(tool.description);
        w.key("inputSchema");
        w.value(tool.input_schema);
        w.end_object();
      }
      w.end_array();
      w.end_object();
    }));
  }

  void call_tool(const Value& id, const Value& params) {
    const Value* name = member(params, "name");
    if (name == nullptr || !name->is_string()) {
      return out_.line(error_message(id, -32602, "Invalid params: tools/call needs a tool name"));
    }
    const Value* arguments = member(params, "arguments");
    Value args = arguments ? *arguments : Value();
    std::lock_guard lock(mutex_);
    // Finished calls give their threads back: a thread kept until exit keeps its stack, and a
    // long session would run out of them.
    std::erase_if(calls_, [](CallThread& call) {
      if (!call.done->load()) return false;
      call.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A call may wait long for the writer: each runs on its own thread.
    calls_.push_back({std::thread([this, done, id, tool = name->as_string(), args = std::move(args)] {
      bridge::ToolAnswer answer = client_.call_tool(tool, args);
      out_.line(result_message(id, [&](json::Writer& w) {
        w.begin_object();
        w.key("content");
        w.begin_array();
        w.begin_object();
        w.key("type");
        w.string("text");
        w.key("text");
        w.string(answer.text);
        w.end_object();
        w.end_array();
        w.key("isError");
        w.boolean(answer.is_error);
        w.end_object();
      }));
      done->store(true);
    }), done});
  }

  void start_polling() {
    std::lock_guard lock(mutex_);
    if (poller_.joinable()) return;
    poller_ = std::thread([this] { poll_loop(); });
  }

  // Each events request touches the session, so polling also keeps it alive (it answers
  // within 20 s, well inside the 45 s idle limit).
  void poll_loop() {
    auto pause = std::chrono::milliseconds(250);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      auto events = client_.poll_events();
      if (events) {
        pause = std::chrono::milliseconds(250);
        for (const auto& uri : *events) notify_updated(uri);
        continue;
      }
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, pause, [this] { return stopping_; });
      pause = std::min(pause * 2, std::chrono::milliseconds(5000));
    }
  }

  void notify_updated(const std::string& uri) {
    std::string out;
    json::Writer w(out, json::Style::compact);
    w.begin_object();
    w.key("jsonrpc");
    w.string("2.0");
    w.key("method");
    w.string("notifications/resources/updated");
    w.key("params");
    w.begin_object();
    w.key("uri");
    w.string(uri);
    w.end_object();
    w.end_object();
    out_.line(out);
  }

  bridge::EndpointClient client_;
  Output& out_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  struct CallThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;  // set as the thread's last act
  };
  std::thread poller_;
  std::vector<CallThread> calls_;
};

}  // namespace

int main() {
  auto data_dir = velmora::project_manager::app_data_dir_from_environment();
  if (!data_dir) {
    std::fprintf(stderr, "velmora-mcp: cannot resolve Velmora's data directory: %s\n", data_dir.error().c_str());
    return 1;
  }
  Output out;
  {
    Bridge bridge(velmora::velmora_mcp::endpoint_file_path(*data_dir), out);
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      bridge.handle_line(line);
    }
  }
  return 0;
}
