// velmora-mcp: the MCP bridge. Outside AI clients start it with no arguments and talk JSON-RPC
// 2.0 to it, one message per line on standard input and output: initialize, tools/list (the
// tool catalogue, unchanged), tools/call (through the running application's endpoint) and the
// change notices of the endpoint as notifications/resources/updated. The endpoint is found
// through mcp/endpoint.json in the application-data folder (VELMORA_DATA_DIR overrides it).
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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

// The longest message line read (four times the endpoint's request limit, so every call the
// endpoint would take fits): a longer one is answered with an error and dropped as it arrives.
constexpr std::size_t kMaxLineBytes = 8u << 20;
// Tool calls run at once, each on a thread of its own (a call may wait minutes for the writer),
// and calls that may wait for a turn; beyond those the bridge reads no further input until one
// ends, so a client's burst costs neither unbounded threads nor unbounded memory.
constexpr std::size_t kMaxRunningCalls = 16;
constexpr std::size_t kMaxWaitingCalls = 64;

// Message lines from a descriptor, none held longer than the limit.
class LineReader {
 public:
  enum class Got { line, too_long, end };

  LineReader(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

  Got next(std::string& line) {
    for (;;) {
      if (auto nl = buffer_.find('\n', scanned_); nl != std::string::npos) {
        const bool dropped = std::exchange(dropping_, false);
        if (!dropped) line.assign(buffer_, 0, nl);
        buffer_.erase(0, nl + 1);
        scanned_ = 0;
        return dropped || line.size() > limit_ ? Got::too_long : Got::line;
      }
      scanned_ = buffer_.size();
      if (buffer_.size() > limit_) {
        // Too long already: the rest of the line is skipped as it comes.
        dropping_ = true;
        buffer_.clear();
        scanned_ = 0;
      }
      if (eof_) {
        if (std::exchange(dropping_, false)) return Got::too_long;
        if (buffer_.empty()) return Got::end;
        line = std::exchange(buffer_, {});
        scanned_ = 0;
        return Got::line;
      }
      char chunk[1 << 16];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof_ = true;
        continue;
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::size_t limit_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line end
  bool dropping_ = false;
  bool eof_ = false;
};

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
  struct PendingCall {
    Value id;
    std::string tool;
    Value args;
  };

 public:
  Bridge(std::filesystem::path endpoint_file, Output& out) : client_(std::move(endpoint_file)), out_(out) {}

  ~Bridge() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    work_.notify_all();
    // The session ends now, not after the poll's wait: the client may kill us any moment, and
    // the writer's agent indicator would keep showing it until the sweep.
    client_.bye();
    if (poller_.joinable()) poller_.join();
    // The calls already read still run (as the client sent them) before the workers end.
    for (auto& worker : workers_) worker.join();
    client_.bye();  // a session the poller or a call opened meanwhile
  }

  void line_too_long() {
    out_.line(error_message(Value(), -32600,
                            "Invalid Request: a message may not be longer than " + std::to_string(kMaxLineBytes >> 20) +
                                " MiB"));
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
    std::unique_lock lock(mutex_);
    room_.wait(lock, [this] { return waiting_.size() < kMaxWaitingCalls; });
    waiting_.push_back(PendingCall{id, name->as_string(), std::move(args)});
    if (waiting_.size() > idle_workers_ && workers_.size() < kMaxRunningCalls) {
      workers_.emplace_back([this] { work(); });
    } else {
      work_.notify_one();
    }
  }

  // Takes the waiting calls one after the other; ends once stopping with none left.
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_workers_;
      work_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
      --idle_workers_;
      if (waiting_.empty()) return;
      PendingCall call = std::move(waiting_.front());
      waiting_.pop_front();
      room_.notify_one();
      lock.unlock();
      run_call(call);
      lock.lock();
    }
  }

  void run_call(const PendingCall& call) {
    bridge::ToolAnswer answer = client_.call_tool(call.tool, call.args);
    out_.line(result_message(call.id, [&](json::Writer& w) {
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
  std::thread poller_;
  std::condition_variable work_;  // a call waits for a worker, or the bridge is stopping
  std::condition_variable room_;  // a waiting call was taken
  std::deque<PendingCall> waiting_;
  std::vector<std::thread> workers_;  // at most kMaxRunningCalls, kept until the end
  std::size_t idle_workers_ = 0;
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
    LineReader input(STDIN_FILENO, kMaxLineBytes);
    std::string line;
    for (LineReader::Got got; (got = input.next(line)) != LineReader::Got::end;) {
      if (got == LineReader::Got::too_long) {
        bridge.line_too_long();
        continue;
      }
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      bridge.handle_line(line);
    }
  }
  return 0;
}
