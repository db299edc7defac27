// velmora-invoke: a headless host for the command dispatcher, for development and tests. Reads
// one call per line on standard input, {"id": …, "cmd": "name", "args": {…}} (or "bytes": a
// base64 text for a raw byte payload, "window": a window label), and writes one JSON line per
// reply, {"id": …, "ok": true, "value": …} or {"id": …, "ok": false, "error": …}, and per event,
// {"event": "name", "payload": …}. At the end of the input it waits for every reply, then exits.
// The application-data folder comes from the environment (VELMORA_DATA_DIR, …); log lines go
// to the log folder and standard error. `velmora-invoke --unavailable` lists the commands that
// have no body yet.
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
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
#include "velmora/app/request_line.hpp"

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

// Standard input read in blocks (64 KiB at a time) and cut into lines; the last line needs no
// line feed.
class LineReader {
 public:
  // false at the end of the input.
  bool next(std::string& line) {
    for (;;) {
      const std::size_t feed = buffer_.find('\n', scanned_);
      if (feed != std::string::npos) {
        line.assign(buffer_, 0, feed);
        buffer_.erase(0, feed + 1);
        scanned_ = 0;
        return true;
      }
      scanned_ = buffer_.size();
      if (ended_) {
        if (buffer_.empty()) return false;
        line = std::move(buffer_);
        buffer_.clear();
        scanned_ = 0;
        return true;
      }
      char block[65536];
      const ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
      } else {
        buffer_.append(block, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ known to hold no line feed
  bool ended_ = false;
};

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
  LineReader input;
  std::string text;
  while (input.next(text)) {
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto request = velmora::app::parse_request_line(text);
    if (!request) {
      out.line(reply_line(request.error().id, false, Json(request.error().message)));
      continue;
    }
    velmora::app::Call call;
    call.name = std::move(request->cmd);
    call.window_label = std::move(request->window_label);
    call.payload = std::move(request->payload);
    pending.add();
    call.respond = [&out, &pending, id = request->id](velmora::app::Reply reply) {
      out.line(reply_line(id, reply.ok, std::move(reply.value)));
      pending.done();
    };
    std::string name = call.name;
    if (!velmora::app::invoke_handler(app, std::move(call))) {
      out.line(reply_line(request->id, false, Json(velmora::app::command_not_found_message(name))));
      pending.done();
    }
  }
  pending.wait_all();
  velmora::app::stop_mcp_endpoint(*app);
  app->runtime().join();
  velmora::app::flush_logging();
  return 0;
}
