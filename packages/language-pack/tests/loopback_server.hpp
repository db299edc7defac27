// A small HTTP/1.1 server on 127.0.0.1 for the tests that download or call a loopback service:
// one route table, one thread, every wait bounded. Each request is read whole (head and
// Content-Length body) and recorded. A route can omit Content-Length or announce another, cut its
// body short, stall or redirect.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "velmora/util-io/testing/loopback_listener.hpp"

namespace velmora::language_pack::testing {

struct Route {
  int status = 200;
  std::string body;
  bool content_length = true;
  std::size_t cut_after = std::string::npos;    // close after this many body bytes
  std::size_t stall_after = std::string::npos;  // send this many bytes, then wait until stopped
  std::string location;                          // a redirect's target
  // The body goes out in pieces of this size a millisecond apart, so that a client sees several
  // chunks; 0 sends it at once (a large archive).
  std::size_t piece = 1024;
  std::size_t announce = std::string::npos;  // a Content-Length other than the body's
};

struct Request {
  std::string method, path, head, body;
};

class LoopbackServer {
 public:
  LoopbackServer() {
    const auto listener = util_io::testing::listen_on_loopback();
    fd_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  void route(const std::string& path, Route r) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(r);
  }
  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // How many requests arrived (counted once their head is in).
  int requests() const { return requests_; }
  // The requests read whole, in order.
  std::vector<Request> recorded() {
    std::lock_guard lock(mutex_);
    return recorded_;
  }

 private:
  void serve() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }
  bool read_some(int client, std::string& into, std::chrono::steady_clock::time_point deadline) {
    char buf[65536];
    while (std::chrono::steady_clock::now() < deadline && !stop_) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) return false;
      into.append(buf, static_cast<size_t>(n));
      return true;
    }
    return false;
  }
  void handle(int client) {
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (data.find("\r\n\r\n") == std::string::npos) {
      if (!read_some(client, data, deadline)) return;
    }
    ++requests_;
    Request req;
    const auto end = data.find("\r\n\r\n");
    req.head = data.substr(0, end);
    req.body = data.substr(end + 4);
    std::size_t want = 0;
    for (std::string key : {"Content-Length: ", "content-length: "}) {
      if (auto at = req.head.find(key); at != std::string::npos) want = std::stoul(req.head.substr(at + key.size()));
    }
    while (req.body.size() < want) {
      if (!read_some(client, req.body, deadline)) return;
    }
    const auto sp1 = req.head.find(' ');
    const auto sp2 = req.head.find(' ', sp1 + 1);
    req.method = req.head.substr(0, sp1);
    req.path = req.head.substr(sp1 + 1, sp2 - sp1 - 1);
    Route r;
    {
      std::lock_guard lock(mutex_);
      recorded_.push_back(req);
      auto it = routes_.find(req.path);
      r = it == routes_.end() ? Route{404, "not found"} : it->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nConnection: close\r\n";
    if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
    if (r.content_length) {
      head += "Content-Length: " + std::to_string(r.announce != std::string::npos ? r.announce : r.body.size()) + "\r\n";
    }
    head += "\r\n";
    send_all(client, head);
    std::string body = r.body;
    if (r.stall_after != std::string::npos) {
      send_all(client, body.substr(0, r.stall_after));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!stop_ && std::chrono::steady_clock::now() < until) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
          char c;
          if (::recv(client, &c, 1, 0) <= 0) return;  // the client gave up
        }
      }
      return;
    }
    if (r.cut_after != std::string::npos) body = body.substr(0, r.cut_after);
    if (r.piece == 0) {
      send_all(client, body);
      return;
    }
    for (std::size_t at = 0; at < body.size(); at += r.piece) {
      send_all(client, body.substr(at, r.piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  static void send_all(int client, const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(client, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;
      at += static_cast<std::size_t>(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<Request> recorded_;
  std::thread thread_;
};

}  // namespace velmora::language_pack::testing
