// A stand-in for the local Ollama server on 127.0.0.1 (Boost.Beast, one thread, every wait
// bounded): GET /api/tags, POST /api/pull (NDJSON in scripted chunks, optionally held after one
// of them), POST /api/chat, POST /api/embeddings, DELETE /api/delete, and plain files for the
// server build's download. It records every request.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velmora/assistant/server_launcher.hpp"

namespace velmora::assistant::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct SeenRequest {
  std::string method;
  std::string target;
  std::string body;
};

struct FileRoute {
  int status = 200;
  std::string body;
  std::chrono::milliseconds stall{0};  // after the first half of the body, before the rest
  // A body without a length that never ends: blocks of `body` until the client goes away (or
  // the stand-in's own 20 s bound).
  bool endless = false;
  std::optional<std::uint64_t> announced;  // a Content-Length claimed in place of the body's own
};

class OllamaStandIn {
 public:
  // On a free port, or on the given one (the stand-in program listens where OLLAMA_HOST says).
  explicit OllamaStandIn(unsigned short port = 0)
      : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {
    acceptor_.non_blocking(true);
    thread_ = std::thread([this] { serve(); });
  }
  ~OllamaStandIn() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    released_.notify_all();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
  std::string url(const std::string& path) const { return base() + path; }

  // While not alive, /api/tags answers 503.
  void set_alive(bool alive) { alive_ = alive; }
  // Another program on the port: every request answered 200 with a page of text.
  void set_stranger(bool stranger) { stranger_ = stranger; }
  void set_models(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    models_ = std::move(names);
  }
  std::vector<std::string> models() {
    std::lock_guard lock(mutex_);
    return models_;
  }
  // The chunks a pull of `model` answers; after a whole script the model is listed. With
  // `hold_after`, the answer waits after that many chunks until release().
  void script_pull(const std::string& model, std::vector<std::string> chunks, std::optional<std::size_t> hold_after = {},
                   int status = 200) {
    std::lock_guard lock(mutex_);
    pulls_[model] = Pull{std::move(chunks), hold_after, status};
  }
  // A pull of `model` that sends `chunk` again and again until the client goes away (or the
  // stand-in's own 20 s bound); the model is never listed.
  void script_endless_pull(const std::string& model, std::string chunk) {
    std::lock_guard lock(mutex_);
    pulls_[model] = Pull{{std::move(chunk)}, std::nullopt, 200, true};
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
  }
  // Whether a pull is waiting at its hold point.
  bool holding() const { return holding_; }
  void route_file(const std::string& path, FileRoute route) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(route);
  }
  std::vector<SeenRequest> requests() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count(const std::string& method, const std::string& target) {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& r : seen_) n += r.method == method && r.target == target;
    return n;
  }

 private:
  struct Pull {
    std::vector<std::string> chunks;
    std::optional<std::size_t> hold_after;
    int status = 200;
    bool endless = false;
  };

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stopping() && std::chrono::steady_clock::now() < deadline) {
      tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      socket.non_blocking(false);
      timeval tv{5, 0};
      ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      handle(socket);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  static std::string quoted(const std::string& s) { return "\"" + s + "\""; }

  // The "name" of a request body like {"name":"qwen3:1.7b","stream":true}.
  static std::string name_of(const std::string& body) {
    const std::string key = "\"name\":\"";
    const auto at = body.find(key);
    if (at == std::string::npos) return {};
    const auto end = body.find('"', at + key.size());
    return body.substr(at + key.size(), end - at - key.size());
  }

  void reply(tcp::socket& socket, int status, const std::string& body, const std::string& type = "application/json") {
    http::response<http::string_body> res{static_cast<http::status>(status), 11};
    res.set(http::field::content_type, type);
    res.keep_alive(false);
    res.body() = body;
    res.prepare_payload();
    beast::error_code ec;
    http::write(socket, res, ec);
  }

  void handle(tcp::socket& socket) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(socket, buffer, req, ec);
    if (ec) return;
    const std::string method(req.method_string());
    const std::string target(req.target());
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({method, target, req.body()});
    }
    if (stranger_) return reply(socket, 200, "<html><body>It works!</body></html>", "text/html");
    if (method == "GET" && target == "/api/tags") {
      if (!alive_) return reply(socket, 503, "{\"error\":\"starting\"}");
      std::string body = "{\"models\":[";
      for (const auto& name : models()) body += (body.back() == '[' ? "" : ",") + std::string("{\"name\":") + quoted(name) + "}";
      return reply(socket, 200, body + "]}");
    }
    if (method == "POST" && target == "/api/pull") return pull(socket, name_of(req.body()));
    if (method == "DELETE" && target == "/api/delete") {
      const std::string name = name_of(req.body());
      std::lock_guard lock(mutex_);
      for (auto it = models_.begin(); it != models_.end(); ++it) {
        if (*it == name) {
          models_.erase(it);
          return reply(socket, 200, "");
        }
      }
      return reply(socket, 404, "{\"error\":\"model '" + name + "' not found\"}");
    }
    if (method == "POST" && target == "/api/chat") {
      return reply(socket, 200,
                   "{\"message\":{\"role\":\"assistant\",\"content\":\"Hello.\"},\"done\":true}\n",
                   "application/x-ndjson");
    }
    if (method == "POST" && target == "/api/embeddings") return reply(socket, 200, "{\"embedding\":[0.25,0.5,0.75]}");
    if (method == "GET") {
      std::optional<FileRoute> file;
      {
        std::lock_guard lock(mutex_);
        if (auto it = files_.find(target); it != files_.end()) file = it->second;
      }
      if (file) return send_file(socket, *file);
    }
    reply(socket, 404, "404 page not found", "text/plain");
  }

  void send_file(tcp::socket& socket, const FileRoute& file) {
    beast::error_code ec;
    if (file.endless || file.announced) {
      std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
      if (file.announced) head += "Content-Length: " + std::to_string(*file.announced) + "\r\n";
      asio::write(socket, asio::buffer(head + "\r\n"), ec);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      do {
        asio::write(socket, asio::buffer(file.body), ec);
      } while (file.endless && !ec && !stopping() && std::chrono::steady_clock::now() < deadline);
      return;
    }
    if (file.status != 200 || file.stall.count() == 0) return reply(socket, file.status, file.body, "application/octet-stream");
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(file.body.size()) + "\r\n\r\n";
    asio::write(socket, asio::buffer(head), ec);
    asio::write(socket, asio::buffer(file.body.data(), file.body.size() / 2), ec);
    {
      std::unique_lock lock(mutex_);
      if (released_.wait_for(lock, file.stall, [this] { return stop_; })) return;
    }
    asio::write(socket, asio::buffer(file.body.data() + file.body.size() / 2, file.body.size() - file.body.size() / 2), ec);
  }

  void pull(tcp::socket& socket, const std::string& model) {
    std::optional<Pull> script;
    {
      std::lock_guard lock(mutex_);
      if (auto it = pulls_.find(model); it != pulls_.end()) script = it->second;
    }
    if (!script) {
      return reply(socket, 200, "{\"error\":\"pull model manifest: file does not exist\"}\n", "application/x-ndjson");
    }
    http::response<http::empty_body> res{static_cast<http::status>(script->status), 11};
    res.set(http::field::content_type, "application/x-ndjson");
    res.keep_alive(false);
    res.chunked(true);
    http::response_serializer<http::empty_body> sr{res};
    beast::error_code ec;
    http::write_header(socket, sr, ec);
    if (ec) return;
    if (script->endless) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!ec && !stopping() && std::chrono::steady_clock::now() < deadline) {
        asio::write(socket, http::make_chunk(asio::buffer(script->chunks[0])), ec);
      }
      return;
    }
    for (std::size_t i = 0; i < script->chunks.size(); ++i) {
      if (script->hold_after && *script->hold_after == i) {
        holding_ = true;
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(20), [this] { return stop_ || released_flag_; });
        released_flag_ = false;
        holding_ = false;
      }
      asio::write(socket, http::make_chunk(asio::buffer(script->chunks[i])), ec);
      if (ec) return;  // the client went away (a cancel)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    asio::write(socket, http::make_chunk_last(), ec);
    if (ec || script->status != 200) return;
    std::lock_guard lock(mutex_);
    models_.push_back(model);
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stop_ = false;
  bool released_flag_ = false;
  std::atomic<bool> alive_{true};
  std::atomic<bool> stranger_{false};
  std::atomic<bool> holding_{false};
  std::vector<std::string> models_;
  std::map<std::string, Pull> pulls_;
  std::map<std::string, FileRoute> files_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

// Starting the server: each start is recorded and, unless told otherwise, brings the stand-in
// to life (as `ollama serve` would).
class StandInLauncher final : public ServerLauncher {
 public:
  explicit StandInLauncher(OllamaStandIn* server, bool comes_up = true) : server_(server), comes_up_(comes_up) {}
  std::expected<void, std::string> start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                         const std::vector<std::pair<std::string, std::string>>& environment) override {
    std::lock_guard lock(mutex_);
    starts.push_back({executable, arguments, environment});
    if (!error.empty()) return std::unexpected(error);
    if (comes_up_ && server_ != nullptr) server_->set_alive(true);
    return {};
  }
  struct Start {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  std::vector<Start> starts;
  std::string error;

 private:
  std::mutex mutex_;
  OllamaStandIn* server_;
  bool comes_up_;
};

}  // namespace velmora::assistant::testing
