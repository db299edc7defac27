// velmora-invoke: a headless host for the command dispatcher, for development and tests. Reads
// one call per line on standard input, {"id": …, "cmd": "name", "args": {…}} (or "bytes": a
// base64 text for a raw byte payload, "window": a window label), and writes one JSON line per
// reply, {"id": …, "ok": true, "value": …} or {"id": …, "ok": false, "error": …}, and per event,
// {"event": "name", "payload": …}. At the end of the input it waits for every reply, then exits.
// The application-data folder comes from the environment (VELMORA_DATA_DIR, …); log lines go
// to the log folder and standard error. `velmora-invoke --unavailable` lists the commands that
// have no body yet.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "velmora/app/build_app.hpp"
#include "velmora/app/commands/register_all.hpp"
#include "velmora/app/configure_services.hpp"
#include "velmora/app/dispatcher.hpp"
#include "velmora/app/logging.hpp"
#include "velmora/app/mcp_endpoint.hpp"

namespace {

using velmora::app::Json;

class Output {
 public:
  void line(const Json& value) {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class StdoutEvents final : public velmora::app::EventSink {
 public:
  explicit StdoutEvents(Output& out) : out_(out) {}
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
    Json line = Json::object();
    line["event"] = std::string(event);
    line["payload"] = payload;
    out_.line(line);
    return {};
  }

 private:
  Output& out_;
};

class Pending {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) cv_.notify_all();
  }
  void wait_all() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t count_ = 0;
};

std::optional<std::vector<std::uint8_t>> decode_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    int v = value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

Json reply_line(const Json& id, bool ok, Json value) {
  Json line = Json::object();
  line["id"] = id;
  line["ok"] = ok;
  line[ok ? "value" : "error"] = std::move(value);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // --unavailable: the commands of the table that have no body yet, one per line.
  if (argc > 1 && std::string_view(argv[1]) == "--unavailable") {
    velmora::app::CommandRegistry registry;
    velmora::app::register_all_commands(registry);
    for (auto name : registry.unavailable()) std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    return 0;
  }
  Output out;
  velmora::app::AppOptions options;
  options.events = std::make_shared<StdoutEvents>(out);
  auto app = velmora::app::build_app(std::move(options), velmora::app::register_all_commands);
  if (auto logs = velmora::app::setup_logging(*app, {velmora::app::ConsoleOutput::standard_error}); !logs) {
    std::fprintf(stderr, "velmora-invoke: %s\n", logs.error().c_str());
    return 1;
  }
  velmora::app::configure_services(app);
  velmora::app::start_mcp_endpoint(*app);

  Pending pending;
  std::string text;
  while (std::getline(std::cin, text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json request = Json::parse(text, nullptr, false);
    if (request.is_discarded() || !request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      out.line(reply_line(nullptr, false, Json("invalid request line: expected {\"id\", \"cmd\", \"args\"}")));
      continue;
    }
    Json id = request.value("id", Json(nullptr));
    velmora::app::Call call;
    call.name = request["cmd"].get<std::string>();
    if (auto window = request.find("window"); window != request.end() && window->is_string()) {
      call.window_label = window->get<std::string>();
    }
    if (auto bytes = request.find("bytes"); bytes != request.end()) {
      auto raw = bytes->is_string() ? decode_base64(bytes->get<std::string>()) : std::nullopt;
      if (!raw) {
        out.line(reply_line(id, false, Json("invalid request line: \"bytes\" must be base64 text")));
        continue;
      }
      call.payload = velmora::app::Payload::bytes(std::move(*raw));
    } else {
      call.payload = velmora::app::Payload::json(request.value("args", Json::object()));
    }
    pending.add();
    call.respond = [&out, &pending, id](velmora::app::Reply reply) {
      out.line(reply_line(id, reply.ok, std::move(reply.value)));
      pending.done();
    };
    std::string name = call.name;
    if (!velmora::app::invoke_handler(app, std::move(call))) {
      out.line(reply_line(id, false, Json(velmora::app::command_not_found_message(name))));
      pending.done();
    }
  }
  pending.wait_all();
  velmora::app::stop_mcp_endpoint(*app);
  app->runtime().join();
  velmora::app::flush_logging();
  return 0;
}
