/*
 * Starts a child process with pipes on its standard input and output and exchanges one JSON object
 * per line with it. Requests go out through send; read_some fills buffer_, and take_lines sorts
 * the complete lines into events_ and stray_, where wait looks for its id. The child ends through
 * kill_now or finish, both of which reap it and set pid_ to -1, so neither acts on it twice.
 */
#include "invoke_child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace velmora::reliability {

namespace {

// A pipe may accept only part of a long line, so the rest is retried until nothing is left.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the child is gone; its missing reply says so
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

InvokeChild::InvokeChild(const std::filesystem::path& program, const std::filesystem::path& data_dir) {
  int in_pipe[2], out_pipe[2];
  // Close-on-exec keeps the raw pipe ends out of the child; the dup2 copies on 0 and 1 do not
  // inherit the flag. If the child held a copy of in_pipe[1], closing in_fd_ would never give it
  // end of input.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_adddup2(&actions, devnull, 2);

  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) {
    std::string_view entry(*e);
    // Inherited values are dropped so that each variable appears once, with the value set below.
    if (entry.starts_with("VELMORA_DATA_DIR=") || entry.starts_with("VELMORA_LOG_DIR=")) continue;
    env_text.emplace_back(entry);
  }
  env_text.push_back("VELMORA_DATA_DIR=" + data_dir.string());
  env_text.push_back("VELMORA_LOG_DIR=" + (data_dir / "logs").string());
  env_text.push_back("NO_COLOR=1");
  // The pointers refer into env_text, so it must be complete before they are taken: growing it
  // could move the strings.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = program.string();
  char* argv[] = {prog.data(), nullptr};
  const int rc = posix_spawn(&pid_, prog.c_str(), &actions, nullptr, argv, envp.data());
  // The parent must give up its copy of out_pipe[1], or reading would never reach end of file
  // after the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(devnull);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) throw std::runtime_error("cannot start " + prog + ": " + std::strerror(rc));
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
}

InvokeChild::~InvokeChild() {
  // Must precede the closes, because kill_now still reads from out_fd_.
  if (pid_ > 0) kill_now();
  if (in_fd_ >= 0) ::close(in_fd_);
  if (out_fd_ >= 0) ::close(out_fd_);
}

std::int64_t InvokeChild::send(const std::string& cmd, const Json& args) {
  const std::int64_t id = next_id_++;
  Json line = {{"id", id}, {"cmd", cmd}, {"args", args}};
  // dump() escapes line breaks inside strings, so a command stays on one line.
  write_all(in_fd_, line.dump() + "\n");
  return id;
}

bool InvokeChild::read_some(std::chrono::milliseconds timeout) {
  pollfd p{out_fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return false;
  char chunk[65536];
  const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  take_lines();
  return true;
}

// Consumes whole lines only: from "A\nB\nCD" it takes A and B, and "CD" stays in buffer_ until its
// newline arrives. Lines that are not JSON objects are dropped.
void InvokeChild::take_lines() {
  std::size_t start = 0;
  for (std::size_t nl; (nl = buffer_.find('\n', start)) != std::string::npos; start = nl + 1) {
    Json line = Json::parse(buffer_.substr(start, nl - start), nullptr, false);
    if (line.is_discarded() || !line.is_object()) continue;
    if (line.contains("event")) {
      events_.push_back(std::move(line));
    } else {
      Reply r;
      r.id = line.value("id", Json());
      r.ok = line.value("ok", false);
      r.value = r.ok ? line.value("value", Json()) : line.value("error", Json());
      stray_.push_back(std::move(r));
    }
  }
  buffer_.erase(0, start);
}

std::optional<Reply> InvokeChild::wait(std::int64_t id, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Searched before reading, so a reply that came earlier or out of order is found, even after
    // the child was killed.
    for (auto it = stray_.begin(); it != stray_.end(); ++it) {
      if (it->id == Json(id)) {
        Reply r = std::move(*it);
        stray_.erase(it);
        return r;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (!read_some(left)) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      // End of output: the child is gone.
      pollfd p{out_fd_, POLLIN, 0};
      // read_some also fails on an interrupted poll; only a hang-up with nothing left to read ends
      // the wait early.
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN)) return std::nullopt;
    }
  }
}

std::optional<Reply> InvokeChild::call(const std::string& cmd, const Json& args, std::chrono::milliseconds timeout) {
  return wait(send(cmd, args), timeout);
}

void InvokeChild::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Cleared once reaped, as the system may reuse the number for another process.
  pid_ = -1;
  // What the child wrote before it died is still in the pipe.
  while (read_some(std::chrono::milliseconds(0))) {
  }
}

// Answers -1 if the child was already reaped. Output is drained while waiting, since a child
// blocked on a full pipe could not exit.
int InvokeChild::finish() {
  if (pid_ <= 0) return -1;
  ::close(in_fd_);
  in_fd_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{out_fd_, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0) {
      char chunk[65536];
      const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      take_lines();
    } else if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // Death by a signal maps above 128, so SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace velmora::reliability
